// The few settings the programs take, from the command line only, with a
// Spanish --help. A bad value is refused before any window opens.
#pragma once

#include "settings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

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

}  // namespace platform
