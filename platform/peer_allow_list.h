// Which addresses may act as the station's remote console.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

class PeerAllowList {
  public:
    // Loopback, private IPv4 (10/8, 172.16/12, 192.168/16), link-local
    // (169.254/16, fe80::/10) and IPv6 unique-local (fc00::/7).
    static PeerAllowList defaults();

    // "any", an address, or ADDRESS/BITS; false on a malformed entry.
    bool add(const QString& entry);
    bool allows(const QHostAddress& peer) const;  // IPv4-mapped IPv6 is IPv4

  private:
    bool any_ = false;
    QList<QPair<QHostAddress, int>> networks_;
};

}  // namespace platform
