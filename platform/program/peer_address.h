// SPDX-License-Identifier: GPL-3.0-or-later
// A peer's address as the operator knows it. A dual-stack socket shows an
// IPv4 peer as a mapped IPv6 address (::ffff:127.0.0.1); every rule and
// message takes it as the IPv4 address it is (127.0.0.1).
#pragma once

#include <QHostAddress>
#include <QString>

namespace platform {

// The IPv4 address behind a mapped one; any other address as it is.
QHostAddress withoutMapping(const QHostAddress& peer);

// The text a peer is counted, refused and shown under.
QString peerText(const QHostAddress& peer);

}  // namespace platform
