/*
 * Turns the monitor's arguments and settings file into MonitorSettings: the shared parse template
 * builds a fresh MonitorOptions for each pass, runs its parser and then calls read on the result.
 */
#include "command_line.h"

#include "command_line_parts.h"

#include <QStandardPaths>

namespace platform {

using namespace options_detail;

QString defaultSerialPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

namespace {

struct MonitorOptions {
    Parser p{QStringLiteral("Monitor serie de la estación de riego Sarvelo.")};
    const QCommandLineOption serial = serialPortOption();

    MonitorOptions() { p.add(serial); }

    // Without --serial-port this succeeds and leaves settings->serialPort as it was.
    bool read(MonitorSettings* settings, ParseOutcome* out) const {
        return readSerialPort(p, serial, &settings->serialPort, out);
    }
};

}  // namespace

// For the program "Dorvex" the path ends in /sarvelo/dorvex.conf. It is only composed here; parse
// treats an absent file as one without options.
QString settingsFilePath(const QString& program) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/") + program.toLower() + QStringLiteral(".conf");
}

std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return parse<MonitorOptions, MonitorSettings>(args, out, settingsFile);
}

QString programFolder() {
    // applicationDirPath has no trailing separator.
    return QCoreApplication::applicationDirPath();
}

}  // namespace platform
