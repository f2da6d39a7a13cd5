// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/link.h"

namespace web {

ServerLink::ServerLink(Module& module, const platform::PeerAllowList& allowed,
                       const QByteArray& key, QObject* parent)
    : QObject(parent) {
    ConsoleRequests requests;
    requests.start = [this] { emit startRequested(); };
    requests.stop = [this] { emit stopRequested(); };
    requests.peerRefused = [this](const QString& peer) { emit peerRefused(peer); };
    requests.keyRefused = [this](const QString& line) { emit keyRefused(line); };
    server_ = module.createServer(allowed, key, std::move(requests));
}

// The server goes first: nothing it still sends reaches a half-gone link.
ServerLink::~ServerLink() {
    server_.reset();
}

}  // namespace web
