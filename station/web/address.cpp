// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/address.h"

#include "station/web/key_file.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

namespace web {

namespace {

// Sort key, lowest first: the loopback test precedes the protocol test, so IPv4 loopback gets 3,
// not 0.
int rank(const QHostAddress& a) {
    if (a.isLoopback())
        return 3;
    return a.protocol() == QAbstractSocket::IPv4Protocol ? 0 : 1;
}

}  // namespace

QStringList pageAddresses(quint16 port, const QByteArray& key) {
    QList<QHostAddress> addresses;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        // A link-local IPv6 address needs its interface named: no phone types that.
        if (a.protocol() == QAbstractSocket::IPv6Protocol && a.isLinkLocal())
            continue;
        if (!addresses.contains(a))
            addresses.append(a);
    }
    // Stable, so addresses of equal rank keep the order the system listed them in.
    std::stable_sort(
        addresses.begin(), addresses.end(),
        [](const QHostAddress& a, const QHostAddress& b) { return rank(a) < rank(b); });
    // Even with no address found the list holds one entry, the IPv4 loopback.
    if (addresses.isEmpty())
        addresses.append(QHostAddress(QHostAddress::LocalHost));
    QStringList out;
    for (const QHostAddress& a : addresses) {
        // Brackets keep an IPv6 address's own colons apart from the one before the port.
        const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + a.toString() + QLatin1Char(']')
                                 : a.toString();
        // Browsers don't send what follows "#" in the request, so the key stays out of it.
        out << QStringLiteral("http://%1:%2/#%3")
                   .arg(host, QString::number(port), QString::fromLatin1(keyText(key)));
    }
    return out;
}

}  // namespace web
