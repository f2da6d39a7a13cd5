// SPDX-License-Identifier: GPL-3.0-or-later
// The station's remote control server: it listens until one allowed console
// connects, serves that one console for the rest of the load, and turns what
// the console sends into start and stop requests. Strangers are refused before
// anything is sent or read.
#pragma once

#include "messages/status_messages.h"
#include "platform/program/peer_allow_list.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <functional>

class QTcpServer;

class RemoteControlServer : public QObject {
    Q_OBJECT
  public:
    // What the console's socket may hold before it is read. A command is at
    // most seven bytes, so a full buffer is a flood, never a command, and the
    // kernel holds the rest until this much has been read.
    static constexpr qint64 kReadBuffer = 4096;

    // How long the console's socket stays quiet before what comes next is a
    // receive event of its own, never the end of an earlier flood.
    static constexpr qint64 kQuietMs = 100;
    // Milliseconds from any fixed start; steady.
    using Clock = std::function<qint64()>;

    explicit RemoteControlServer(const platform::PeerAllowList& allowed, QObject* parent = nullptr);

    // The address a console on another machine would use: the first IPv4
    // address of an interface that is up and not the loopback one.
    static QString ownAddress();

    // On any address. On failure returns false and *error says why and what to do.
    bool listen(quint16 port, QString* error);
    bool isListening() const;
    // The port listened on (0 before listening).
    quint16 port() const;
    // The console of this load, once accepted.
    QTcpSocket* console() const { return console_; }

    // Takes the waiting requests in turn: each stranger is refused
    // (peerRefused), the first allowed peer becomes the console and nothing
    // listens from then on. True when a console was accepted.
    bool acceptWaiting();
    // The wells and crops, as one write; nothing when there is no token.
    void sendStatusList(const QStringList& crops, const messages::WellValues& wells);
    // Reads one buffer of what the console sent and obeys it: only an exact
    // command that is not the end of a flood asks for anything.
    void readCommand();
    // The console's connection and the listening both.
    void close();
    // The clock the quiet time is measured with (a steady one unless set);
    // read only while a flood is being read.
    void setClock(Clock clock) { clock_ = std::move(clock); }

  signals:
    // A peer is waiting to be accepted or refused: call acceptWaiting.
    void connectionRequested();
    // The console sent something: call readCommand. Raised again after a read
    // that left bytes waiting: they are a receive event of their own, after
    // the one that read.
    void dataArrived();
    void peerRefused(const QString& peer);
    void startRequested();
    void stopRequested();

  private:
    void onArrival();

    platform::PeerAllowList allowed_;
    QTcpServer* server_;
    QPointer<QTcpSocket> console_;
    // A flood is being read: its last piece, however short, belongs to it too.
    bool flooding_ = false;
    // While flooding: when the console's socket last received or was read full.
    qint64 lastActivity_ = 0;
    Clock clock_;
};
