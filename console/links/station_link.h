// SPDX-License-Identifier: GPL-3.0-or-later
// The console's link to the station: connects, reads what the station sends
// as tokens in bounded pieces, and sends the start and stop commands. The
// window wires its signals to its handlers and shows the tokens.
#pragma once

#include "messages/status_messages.h"

#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

class StationLink : public QObject {
    Q_OBJECT
  public:
    // A station sends at most twelve short tokens. One read takes at most this
    // many bytes (a received text beyond that is outside the design): a station
    // that sends far more costs the window one bounded piece at a time, and the
    // kernel holds the rest while the station waits.
    static constexpr qint64 kReceiveLimit = 32767;

    explicit StationLink(QObject* parent = nullptr);
    // Quiet while it goes: nothing is reported to a window that is half gone.
    ~StationLink() override;

    void connectTo(const QString& host, quint16 port);
    // Lets go of the link, whatever its state. Closing our own end is no news
    // from the station: closed is not raised.
    void closeOwn();
    // Sends the command at once, so that a reconnect right after cannot
    // discard it; false, sending nothing, when not connected.
    bool send(const char* command);
    // Reads one piece of what the station sent and reports its tokens
    // (tokensRead). What the piece left waiting is a receive event of its own
    // (dataArrived again), after the window has had its turn.
    void readTokens();

    QTcpSocket* socket() const { return socket_; }

  signals:
    void connected();
    // The station closed the link.
    void closed();
    // The station sent something: call readTokens.
    void dataArrived();
    // The tokens of one piece, in the order received.
    void tokensRead(const QList<messages::Token>& tokens);

  private:
    QTcpSocket* socket_;
};
