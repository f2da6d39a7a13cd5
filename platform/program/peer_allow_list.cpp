// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/peer_allow_list.h"

#include "platform/program/peer_address.h"

#include <QNetworkInterface>

#include <algorithm>

namespace platform {

namespace {

// A mapped address meets the IPv4 rules; an IPv6 one its rules whatever
// its scope.
QHostAddress plain(const QHostAddress& address) {
    QHostAddress unwrapped = withoutMapping(address);
    if (unwrapped.protocol() == QAbstractSocket::IPv6Protocol)
        unwrapped.setScopeId(QString());
    return unwrapped;
}

}  // namespace

QList<QHostAddress> PeerAllowList::systemAddresses() {
    return QNetworkInterface::allAddresses();
}

PeerAllowList PeerAllowList::defaults(AddressSource ownAddresses) {
    PeerAllowList list;
    list.ownAddresses_ = std::move(ownAddresses);
    for (const char* entry : {"127.0.0.0/8", "::1/128", "10.0.0.0/8", "172.16.0.0/12",
                              "192.168.0.0/16", "169.254.0.0/16", "fe80::/10", "fc00::/7"})
        list.add(QString::fromLatin1(entry));
    return list;
}

// A refused entry leaves the list as it was. Accepted ones add up, and a duplicate is merely
// stored twice.
bool PeerAllowList::add(const QString& entry) {
    const QString text = entry.trimmed();
    if (text.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0) {
        any_ = true;
        return true;
    }
    if (text.isEmpty())
        return false;
    if (!text.contains(QLatin1Char('/'))) {
        QHostAddress address;
        if (!address.setAddress(text))
            return false;
        address = plain(address);
        networks_.append({address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128});
        return true;
    }
    // Only ADDRESS/BITS: a netmask after the slash is not taken.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString bits = text.mid(slash + 1);
    // Checked before parseSubnet, which would also take a netmask such as 255.0.0.0. A second
    // slash fails here too, not being a digit.
    if (bits.isEmpty() || bits.size() > 3 ||
        !std::all_of(bits.begin(), bits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(text);
    if (network.second < 0 || network.first.isNull())
        return false;
    const QHostAddress base = plain(network.first);
    int prefix = network.second;
    if (base.protocol() != network.first.protocol()) {
        // ::ffff:a.b.c.d/BITS names an IPv4 network.
        if (prefix < 96)
            return false;
        prefix -= 96;
    }
    networks_.append({base, prefix});
    return true;
}

bool PeerAllowList::allows(const QHostAddress& peer) const {
    // Comes before the null check, so "any" admits even a null address.
    if (any_)
        return true;
    const QHostAddress address = plain(peer);
    if (address.isNull())
        return false;
    for (const auto& network : networks_)
        if (address.isInSubnet(network.first, network.second))
            return true;
    if (ownAddresses_) {
        // Asked only once no network has matched, so a peer already covered costs no listing of
        // the interfaces.
        const QList<QHostAddress> own = ownAddresses_();
        return std::any_of(own.begin(), own.end(),
                           [&](const QHostAddress& a) { return plain(a) == address; });
    }
    return false;
}

}  // namespace platform
