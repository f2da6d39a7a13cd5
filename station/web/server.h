// SPDX-License-Identifier: GPL-3.0-or-later
// The station's web console: a page for the farm's phones and a small JSON
// interface, served only when asked for. It lives in the station's event loop
// beside the remote control server and, like it, only emits requests: the
// station window obeys them through its own handlers and gives it the state.
//
// It is the one reader of every request (request.h): it admits a connection,
// reads its head strictly, answers the page and the JSON itself and hands
// only a vetted WebSocket upgrade, unread, to Qt's WebSocket server. One
// request per connection.
//
// Admission: connections that have not shown the key are held a few per
// address and a few in all, each for a limited time; a new address is never
// turned away because others hold them all (the busiest gives one up). Pages
// that have shown the key are counted apart.
//
// Part of the web module (module_plugin.cpp), which the station loads only
// with the console on; the station holds it through link.h.
#pragma once

#include "platform/program/peer_allow_list.h"
#include "station/web/key_guard.h"
#include "station/web/module.h"
#include "station/web/request.h"
#include "station/web/state.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace web {

class Front;

class Server : public QObject, public ServerInterface {
    Q_OBJECT
  public:
    static constexpr qint64 kTimeoutMs = 10'000;      // for a whole request, or a key
    static constexpr int kConnectionLimit = 32;       // not yet proven to hold the key ...
    static constexpr int kPerAddressLimit = 8;        // ... of them from one address
    static constexpr int kFollowerLimit = 64;         // pages following with the key
    static constexpr qint64 kDrainLimit = 64 * 1024;  // read and dropped after an answer

    using Clock = std::function<qint64()>;  // steady milliseconds

    Server(const platform::PeerAllowList& allowed, const QByteArray& key,
           QObject* parent = nullptr);
    ~Server() override;

    // IPv4 and IPv6, every address; port 0 takes a free one (port() says
    // which). On failure *error says why and what to do.
    bool listen(quint16 port, QString* error) override;
    quint16 port() const override;
    void close() override;

    // The state to serve; pages following it get it at once when it changes.
    void setState(const StationState& state) override;
    const StationState& state() const override { return state_; }
    // Called by whoever obeys startRequested or stopRequested, once it has:
    // the command's answer then says it was done, not that it waits.
    void commandDone(const StationState& state) override;

    // Tests replace the clock, then call sweep() to close what has run out.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void sweep();
    // Connections held now that have not shown the key, and pages following.
    int openConnections() const { return int(held_.size()) + followers(); }
    int followers() const override { return int(followers_.size()); }

  signals:
    void startRequested();
    void stopRequested();
    // A stranger's address, as the remote control server's refusal shows it.
    void peerRefused(const QString& peer);
    // A line for the station window: a wrong or missing key, a block.
    void keyRefused(const QString& line);

  private:
    friend class Front;
    // A connection that has not shown the key yet.
    struct Held {
        QPointer<QObject> connection;  // its socket, then its WebSocket
        QHostAddress peer;
        qint64 deadline = 0;
        quint64 order = 0;  // the oldest goes first
    };
    bool admit(const QHostAddress& peer);
    void take(qintptr handle, const QHostAddress& peer);
    void hold(QObject* connection, const QHostAddress& peer);
    void onHeadData(QTcpSocket* socket);
    void vet(QTcpSocket* socket, qsizetype headSize);
    bool keyRefusal(QTcpSocket* socket, const QByteArray& presented);
    void serve(QTcpSocket* socket, Route route, const QByteArray& host);
    void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 const QByteArray& host, const QByteArray& extraHeaders = QByteArray());
    void refuse(QTcpSocket* socket, int status, const QByteArray& text,
                const QByteArray& extraHeaders = QByteArray());
    void wrongKey(const QHostAddress& peer);
    Identity identity() const;
    void onWebSocket();
    void onFollowerMessage(QWebSocket* socket, const QString& message);
    QByteArray command(void (Server::*signal)());
    void keepSweeping();

    platform::PeerAllowList allowed_;
    QByteArray key_;
    Front* front_ = nullptr;
    QWebSocketServer* webSockets_ = nullptr;
    QTimer* sweeper_ = nullptr;
    Clock clock_;
    KeyGuard guard_;
    StationState state_;
    QByteArray stateJson_;
    bool commandPending_ = false;
    QByteArray page_, script_, style_;
    QHash<QObject*, Held> held_;
    QHash<QTcpSocket*, qint64> closing_;  // answered, until they have taken it
    quint64 admitted_ = 0;
    QSet<QWebSocket*> followers_;
};

}  // namespace web
