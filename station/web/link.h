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

class ConsoleLink : public QObject {
    Q_OBJECT
  public:
    ConsoleLink(Module& module, const platform::PeerAllowList& allowed, const QByteArray& key,
                QObject* parent = nullptr);
    ~ConsoleLink() override;

    bool listen(quint16 port, QString* error) { return console_->listen(port, error); }
    quint16 port() const { return console_->port(); }
    void close() { console_->close(); }
    void setState(const StationState& state) { console_->setState(state); }
    const StationState& state() const { return console_->state(); }
    void commandDone(const StationState& state) { console_->commandDone(state); }
    int followers() const { return console_->followers(); }

  signals:
    void startRequested();
    void stopRequested();
    void peerRefused(const QString& peer);
    void keyRefused(const QString& line);

  private:
    std::unique_ptr<Console> console_;
};

}  // namespace web
