// SPDX-License-Identifier: GPL-3.0-or-later
// What the serial monitor may be told at start, by its command line or by
// the user's settings file (dorvex.conf): the serial port it listens on.
#pragma once

#include "platform/program/option_parser.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct MonitorSettings {
    QString serialPort = defaultSerialPortName();
};

// See options::parse; settingsFile empty: the command line alone.
std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile = QString());

}  // namespace platform
