// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/peer_address.h"

namespace platform {

QHostAddress withoutMapping(const QHostAddress& peer) {
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : peer;
}

QString peerText(const QHostAddress& peer) {
    return withoutMapping(peer).toString();
}

}  // namespace platform
