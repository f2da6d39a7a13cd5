// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings file of a program: where it is, and its lines read as
// options. Each line is "name = value" with the command line's names without
// dashes ("tcp-port = 10007"), "#" starting a comment line, a repeatable
// option on several lines. An absent file changes nothing. A refusal follows
// the file's path and line and names the option as the file writes it
// ("tcp-port", "escriba web-port = N"), never --help.
#pragma once

#include "platform/program/option_parser.h"

#include <QList>
#include <QString>

namespace platform {

// $XDG_CONFIG_HOME/sarvelo/<program>.conf (~/.config by default), the program's
// name in lower case: tormelo.conf, ip.conf, dorvex.conf.
QString settingsFilePath(const QString& program);

namespace options {

// One line of the file as "--name=value", with its name and line number.
struct FileArgument {
    QString argument;
    QString name;
    int line = 0;
};

// The file's lines; none for an absent file. example: a line of this
// program's file, shown when a line is not one.
bool readSettingsFile(const QString& path, const QString& example, QList<FileArgument>* arguments,
                      ParseOutcome* out);

}  // namespace options

}  // namespace platform
