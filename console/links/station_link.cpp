// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/links/station_link.h"

#include "platform/core/cp1252_codec.h"
#include "platform/widgets/gate_connect.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTcpSocket>

// Owns one QTcpSocket and passes on its connected, disconnected and readyRead signals as the
// link's own. The owner answers dataArrived by calling readTokens, which decodes one bounded
// piece, emits its tokens and then has dataArrived raised again if bytes remain.
StationLink::StationLink(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
    // Beyond this the kernel holds the rest and the station waits.
    socket_->setReadBufferSize(kReceiveLimit);
    connect(socket_, &QTcpSocket::connected, this, &StationLink::connected);
    connect(socket_, &QTcpSocket::disconnected, this, &StationLink::closed);
    connect(socket_, &QIODevice::readyRead, this, &StationLink::dataArrived);
}

StationLink::~StationLink() {
    // Aborting an open socket emits disconnected, which would reach the owner as closed; blocking
    // the signals first prevents that.
    socket_->blockSignals(true);
    socket_->abort();
}

void StationLink::connectTo(const QString& host, quint16 port) {
    socket_->connectToHost(host, port);
}

void StationLink::closeOwn() {
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return;
    const QSignalBlocker quiet(socket_);
    socket_->abort();
}

bool StationLink::send(const char* command) {
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    socket_->write(platform::encodeCp1252(QLatin1String(command)));
    socket_->flush();
    return true;
}

void StationLink::readTokens() {
    const QByteArray bytes = socket_->read(kReceiveLimit);
    if (bytes.isEmpty())
        return;
    QList<messages::Token> tokens;
    messages::readTokens(platform::decodeCp1252(bytes),
                         [&tokens](const messages::Token& token) { tokens.append(token); });
    // A slot run by tokensRead may delete this link, so the guard is tested before a member is
    // touched again.
    const QPointer<StationLink> self = this;
    emit tokensRead(tokens);
    if (self)
        platform::raiseAgainIfWaiting(socket_, this, &StationLink::dataArrived);
}
