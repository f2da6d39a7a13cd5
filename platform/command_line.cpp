#include "command_line.h"

#include <QCoreApplication>

namespace platform {

QString defaultSerialPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

std::optional<StationSettings> parseStationArguments(const QStringList&, ParseOutcome*) {
    StationSettings s;
    s.cataloguePath = programFolder() + QStringLiteral("/cultivos.mdb");
    return s;
}

std::optional<ConsoleSettings> parseConsoleArguments(const QStringList&, ParseOutcome*) {
    ConsoleSettings s;
    s.server = QStringLiteral("192.168.1.10");
    return s;
}

std::optional<MonitorSettings> parseMonitorArguments(const QStringList&, ParseOutcome*) {
    return MonitorSettings();
}

QString programFolder() {
    return QCoreApplication::applicationDirPath();
}

}  // namespace platform
