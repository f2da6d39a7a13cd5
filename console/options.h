// SPDX-License-Identifier: GPL-3.0-or-later
// What the remote console may be told at start, by its command line or by
// the user's settings file (ip.conf): the station's address and port it
// proposes.
#pragma once

#include "platform/program/option_parser.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct IpSettings {
    QString server;  // default: a private IPv4 address
    quint16 port = 1007;
};

// See options::parse; settingsFile empty: the command line alone.
std::optional<IpSettings> parseIpArguments(const QStringList& args, ParseOutcome* out,
                                           const QString& settingsFile = QString());

}  // namespace platform
