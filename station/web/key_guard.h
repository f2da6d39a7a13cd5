// SPDX-License-Identifier: GPL-3.0-or-later
// Wrong keys, counted so that guessing is always slow and no neighbour can
// lock another out. Each address is counted on its own (an IPv6 address by
// all its 128 bits): five wrong keys in a minute block it for a minute. An
// IPv6 /64 is blocked too, but only at a far higher count, so one machine
// that takes address after address of its network is still held back. When
// the table of addresses is full, wrong keys from addresses not in it count
// towards one shared block of those addresses.
//
// A block refuses that address's requests, right key or not. The /64's and
// the shared block refuse wrong keys only: a phone that shows the key from an
// address not itself blocked is always served.
//
// Plain code over the time it is given, so tests set the clock.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace web {

class KeyGuard {
  public:
    static constexpr int kWrongKeysToBlock = 5;            // from one address ...
    static constexpr int kNetworkWrongKeysToBlock = 50;    // ... or one IPv6 /64 ...
    static constexpr int kUncountedWrongKeysToBlock = 20;  // ... or those not in the table
    static constexpr qint64 kWindowMs = 60'000;            // within this, block
    static constexpr qint64 kBlockMs = 60'000;             // for this long
    static constexpr int kTrackedAddresses = 1024;         // counted one by one at most

    // Whether this address's requests are refused whatever key they carry.
    bool blocked(const QHostAddress& peer, qint64 now) const;

    enum class Outcome {
        Counted,     // answered as a wrong key
        Throttled,   // a block covers it: answered as blocked
        BlockedNow,  // this one blocked the address, its /64 or the shared group
    };
    // A wrong or missing key from peer at now.
    Outcome wrongKey(const QHostAddress& peer, qint64 now);

    // Forgets what has run out; true while anything is still counted.
    bool sweep(qint64 now);
    int trackedAddresses() const { return int(addresses_.size()); }

  private:
    struct Count {
        QList<qint64> times;  // within the window
        qint64 blockedUntil = 0;
        // Counts one at now; true when it blocks.
        bool add(qint64 now, int limit);
        bool isBlocked(qint64 now) const { return blockedUntil > now; }
        bool spent(qint64 now) const;
    };
    QHash<QString, Count> addresses_;
    QHash<QString, Count> networks_;
    Count uncounted_;
};

}  // namespace web
