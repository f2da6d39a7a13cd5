// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/key_guard.h"

#include "platform/program/peer_address.h"

namespace web {

namespace {

// The /64 of an IPv6 address; empty for IPv4, whose hosts are counted alone.
QString networkOf(const QHostAddress& peer) {
    if (platform::withoutMapping(peer).protocol() != QAbstractSocket::IPv6Protocol)
        return QString();
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    // Bytes 8 to 15 are the host half. With them cleared, all the hosts of one /64 give the same
    // text and so share one entry in networks_.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

}  // namespace

using platform::peerText;

// The times must come in rising order, since only the front of the list is trimmed. With a limit
// of 5, wrong keys at 0, 10, 20, 30 and 40 s block until 100 s; had the fifth come at 60 s, the
// first would just have left the window and four would remain.
bool KeyGuard::Count::add(qint64 now, int limit) {
    while (!times.isEmpty() && now - times.first() >= kWindowMs)
        times.removeFirst();
    times.append(now);
    if (times.size() < limit)
        return false;
    // The block starts a clean count: once it ends, a full limit of wrong keys is needed again.
    times.clear();
    blockedUntil = now + kBlockMs;
    return true;
}

// The last time is the newest, so once it has left the window all the others have too.
bool KeyGuard::Count::spent(qint64 now) const {
    return !isBlocked(now) && (times.isEmpty() || now - times.last() >= kWindowMs);
}

bool KeyGuard::blocked(const QHostAddress& peer, qint64 now) const {
    const auto it = addresses_.constFind(peerText(peer));
    return it != addresses_.cend() && it->isBlocked(now);
}

// One wrong key feeds two counts: its address's (or the shared one), then its /64's, even when the
// address is already blocked. A block set off by either outranks one that already stood.
KeyGuard::Outcome KeyGuard::wrongKey(const QHostAddress& peer, qint64 now) {
    const QString address = peerText(peer);
    const QString network = networkOf(peer);
    bool covered = false;
    bool blockedNow = false;
    // Counted alone while there is room: past it, with the others not in the table.
    if (addresses_.contains(address) || addresses_.size() < kTrackedAddresses) {
        // operator[] makes the entry if there is none; the test above is what keeps the table
        // within kTrackedAddresses.
        Count& count = addresses_[address];
        covered = count.isBlocked(now);
        blockedNow = !covered && count.add(now, kWrongKeysToBlock);
    } else {
        covered = uncounted_.isBlocked(now);
        blockedNow = !covered && uncounted_.add(now, kUncountedWrongKeysToBlock);
    }
    if (!network.isEmpty() &&
        (networks_.contains(network) || networks_.size() < kTrackedAddresses)) {
        Count& count = networks_[network];
        if (count.isBlocked(now))
            covered = true;
        else if (count.add(now, kNetworkWrongKeysToBlock))
            blockedNow = true;
    }
    if (blockedNow)
        return Outcome::BlockedNow;
    return covered ? Outcome::Throttled : Outcome::Counted;
}

// Dropping spent entries is also what makes room in full tables. The result tells the caller
// whether it must go on sweeping.
bool KeyGuard::sweep(qint64 now) {
    for (auto* table : {&addresses_, &networks_})
        for (auto it = table->begin(); it != table->end();)
            it = it->spent(now) ? table->erase(it) : std::next(it);
    if (uncounted_.spent(now))
        uncounted_ = Count();
    return !addresses_.isEmpty() || !networks_.isEmpty() || !uncounted_.times.isEmpty() ||
           uncounted_.isBlocked(now);
}

}  // namespace web
