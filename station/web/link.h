// SPDX-License-Identifier: GPL-3.0-or-later
// The station's hold on its web console, which the web module makes: the
// console's requests as this object's signals, so that the window connects
// them through its gate as it does the remote control server's.
#pragma once

#include "station/web/module.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {
class PeerAllowList;
}

namespace web {

class ServerLink : public QObject {
    Q_OBJECT
  public:
    ServerLink(Module& module, const platform::PeerAllowList& allowed, const QByteArray& key,
               QObject* parent = nullptr);
    ~ServerLink() override;

    bool listen(quint16 port, QString* error) { return server_->listen(port, error); }
    quint16 port() const { return server_->port(); }
    void close() { server_->close(); }
    void setState(const StationState& state) { server_->setState(state); }
    const StationState& state() const { return server_->state(); }
    void commandDone(const StationState& state) { server_->commandDone(state); }
    int followers() const { return server_->followers(); }

  signals:
    void startRequested();
    void stopRequested();
    void peerRefused(const QString& peer);
    void keyRefused(const QString& line);

  private:
    std::unique_ptr<ServerInterface> server_;
};

}  // namespace web
