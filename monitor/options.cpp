// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/options.h"

namespace platform {

std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    const QCommandLineOption serial = options::serialPortOption();
    options::OptionList list(QStringLiteral("Monitor serie de la estación de riego Sarvelo."));
    list.add(serial);
    return options::parse<MonitorSettings>(
        list, args, out, settingsFile,
        [&serial](const options::Parser& p, MonitorSettings* settings, ParseOutcome* why) {
            return options::readSerialPort(p, serial, &settings->serialPort, why);
        });
}

}  // namespace platform
