// SPDX-License-Identifier: GPL-3.0-or-later
// Which addresses may act as the station's remote console.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <utility>

namespace platform {

class PeerAllowList {
  public:
    using AddressSource = std::function<QList<QHostAddress>()>;

    // Loopback, private IPv4 (10/8, 172.16/12, 192.168/16), link-local
    // (169.254/16, fe80::/10), IPv6 unique-local (fc00::/7), and every
    // address of the machine's own interfaces, whatever its network: a
    // console on the station computer may use the address the station shows.
    // The own addresses are read at each check (an interface may get its
    // address after start-up); ownAddresses stands in for the interfaces.
    static PeerAllowList defaults(AddressSource ownAddresses = systemAddresses);
    static QList<QHostAddress> systemAddresses();  // of every interface

    // Where the machine's own addresses come from from now on: tests give
    // the list themselves, so the real interfaces cannot change a result.
    void setOwnAddresses(AddressSource ownAddresses) { ownAddresses_ = std::move(ownAddresses); }

    // "any", an address, or ADDRESS/BITS; false on a malformed entry.
    bool add(const QString& entry);
    bool allows(const QHostAddress& peer) const;  // IPv4-mapped IPv6 is IPv4

  private:
    bool any_ = false;
    AddressSource ownAddresses_;  // empty: own addresses count for nothing
    QList<QPair<QHostAddress, int>> networks_;
};

}  // namespace platform
