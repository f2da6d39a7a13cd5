/*
 * Lets a peer in when it is loopback, or whatever its address once "any" has been added to the
 * list.
 */
#include "peer_allow_list.h"

namespace platform {

PeerAllowList PeerAllowList::defaults() {
    return PeerAllowList();
}

bool PeerAllowList::add(const QString& entry) {
    if (entry == QLatin1String("any")) {
        any_ = true;
        return true;
    }
    return false;
}

bool PeerAllowList::allows(const QHostAddress& peer) const {
    return any_ || peer.isLoopback();
}

}  // namespace platform
