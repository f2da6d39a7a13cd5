// SPDX-License-Identifier: GPL-3.0-or-later
// The few settings the programs take, from the command line and from the
// user's settings file, with a Spanish --help. A bad value is refused before
// any window opens.
#pragma once

#include "platform/program/settings.h"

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
//
// settingsFile, when given, holds more options, one a line: "name = value"
// with the command line's names without dashes ("tcp-port = 10007"), "#"
// starting a comment line; a repeatable option on several lines. An absent
// file changes nothing. The command line wins: its value replaces the file's,
// and an --allow there replaces the file's allow lines. A refusal in the file
// follows the file's path and line and names the option as the file writes it
// ("tcp-port", "escriba web-port = N"), never --help.
std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile = QString());
std::optional<ConsoleSettings> parseConsoleArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile = QString());
std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile = QString());

// $XDG_CONFIG_HOME/sarvelo/<program>.conf (~/.config by default), the program's
// name in lower case: tormelo.conf, ip.conf, dorvex.conf.
QString settingsFilePath(const QString& program);

}  // namespace platform
