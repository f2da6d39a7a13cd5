// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/options.h"

namespace platform {

namespace {

using namespace options;

struct MonitorOptions {
    const QCommandLineOption serial = serialPortOption();
    OptionList list{QStringLiteral("Monitor serie de la estación de riego Sarvelo.")};

    MonitorOptions() { list.add(serial); }

    bool read(const Parser& p, MonitorSettings* settings, ParseOutcome* out) const {
        return readSerialPort(p, serial, &settings->serialPort, out);
    }
};

}  // namespace

std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return options::parse<MonitorSettings>(MonitorOptions(), args, out, settingsFile);
}

}  // namespace platform
