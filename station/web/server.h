// SPDX-License-Identifier: GPL-3.0-or-later
// The station's web console: a page for the farm's phones and a small JSON
// interface, served only when asked for. It lives in the station's event loop
// beside the console server and, like it, only emits requests: the station
// window obeys them through its own handlers and feeds it state snapshots.
//
// Every connection first meets the front (a QTcpServer of ours), which
// refuses strangers, blocked addresses and the 33rd connection at once, and
// reads each request's head under a size and time limit, checking its Host,
// Origin, body and key before Qt's HTTP server sees it. One request per
// connection, so each one passes the front.
//
// Part of the web module (web_module_plugin.cpp), which the station loads
// only with the console on; the station holds it through web_link.h.
#pragma once

#include "platform/program/peer_allow_list.h"
#include "station/web/module.h"
#include "station/web/state.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QTimer;
class QWebSocket;

namespace web {

class Front;

class WebConsole : public QObject, public Console {
    Q_OBJECT
  public:
    static constexpr int kHeadLimit = 8 * 1024;          // request line and headers
    static constexpr qint64 kTimeoutMs = 10'000;         // for a whole request, or a key
    static constexpr int kConnectionLimit = 32;          // not yet proven to hold the key
    static constexpr int kFollowerLimit = 64;            // pages following with the key
    static constexpr int kWrongKeysToBlock = 5;          // from one address ...
    static constexpr qint64 kWrongKeyWindowMs = 60'000;  // ... within this, blocks it
    static constexpr qint64 kBlockMs = 60'000;           // for this long
    static constexpr int kTrackedHosts = 1024;  // hosts whose wrong keys are counted at most

    using Clock = std::function<qint64()>;  // steady milliseconds

    WebConsole(const platform::PeerAllowList& allowed, const QByteArray& key,
               QObject* parent = nullptr);
    ~WebConsole() override;

    // IPv4 and IPv6, every address. On failure *error says why and what to do.
    bool listen(quint16 port, QString* error) override;
    quint16 port() const override;
    void close() override;

    // The state to serve; pages following it get it when it changes.
    void setState(const StationState& state) override;
    const StationState& state() const override { return state_; }
    // Called by whoever obeys startRequested or stopRequested, once it has:
    // the command's answer then says it was done, not that it waits.
    void commandDone(const StationState& state) override;

    // Tests replace the clock, then call sweep() to close what has run out.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void sweep();
    // Connections held now: those not yet proven to hold the key, and pages.
    int openConnections() const;
    int followers() const override { return int(followers_.size()); }

  signals:
    void startRequested();
    void stopRequested();
    // A stranger's address, as the console server's refusal shows it.
    void peerRefused(const QString& peer);
    // A line for the station window: a wrong or missing key, a block.
    void keyRefused(const QString& line);

  private:
    friend class Front;
    struct Pending;
    void onIncoming(QTcpSocket* socket);
    void onHeadData(QTcpSocket* socket);
    void vet(QTcpSocket* socket, const QByteArray& head, qsizetype headSize);
    struct Refusal {
        int status;
        QByteArray text;
        QByteArray extra;
    };
    struct Head;
    static std::optional<Head> parseHead(const QByteArray& head);
    std::optional<Refusal> refusalOf(const Head& request, QTcpSocket* socket,
                                     qsizetype headSize) const;
    void refuse(QTcpSocket* socket, int status, const QByteArray& text,
                const QByteArray& extraHeaders = QByteArray());
    bool hostIsOurs(const QByteArray& host) const;
    bool blocked(const QString& peer);
    void wrongKey(const QString& peer);
    void onWebSocket();
    void onFollowerMessage(QWebSocket* socket, const QString& message);
    void forget(QObject* connection);
    QByteArray command(void (WebConsole::*signal)());
    void setUpRoutes();

    platform::PeerAllowList allowed_;
    QByteArray key_;
    Front* front_ = nullptr;
    QHttpServer* http_ = nullptr;
    QTimer* sweeper_ = nullptr;
    Clock clock_;
    StationState state_;
    QByteArray stateJson_;
    bool commandPending_ = false;

    // Connections that have not shown the key yet, each with its deadline.
    // Guarded: the HTTP server drops every connection of a socket it upgrades.
    struct Held {
        QPointer<QTcpSocket> socket;
        qint64 deadline = 0;
    };
    QHash<QObject*, Held> deadlines_;
    QSet<QWebSocket*> followers_;
    struct Failures {
        QList<qint64> times;
        qint64 blockedUntil = 0;
    };
    QHash<QString, Failures> failures_;
};

}  // namespace web
