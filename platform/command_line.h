// The few settings the programs take, from the command line only, with a
// Spanish --help. A bad value is refused before any window opens.
#pragma once

#include "peer_allow_list.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

QString defaultSerialPortName();  // "ttyS0" on Linux, "COM1" on Windows

struct StationSettings {
    QString serialPort = defaultSerialPortName();
    quint16 tcpPort = 1007;
    QString cataloguePath;  // default: cultivos.mdb in the program's folder
    PeerAllowList allowed = PeerAllowList::defaults();
};

struct ConsoleSettings {
    QString server;  // default: a private IPv4 address
    quint16 port = 1007;
};

struct MonitorSettings {
    QString serialPort = defaultSerialPortName();
};

// Each parse returns nothing when the program must stop before opening a
// window: after --help or --version (exitCode 0, text printed), or on a bad
// value (exitCode 2, message in *error, Spanish, naming the option).
struct ParseOutcome {
    int exitCode = 0;
    QString error;
};
std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out);
std::optional<ConsoleSettings> parseConsoleArguments(const QStringList& args, ParseOutcome* out);
std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out);

QString programFolder();  // without trailing separator

}  // namespace platform
