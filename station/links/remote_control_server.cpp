// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/links/remote_control_server.h"

#include "platform/core/cp1252_codec.h"
#include "platform/core/steady_clock.h"
#include "platform/program/peer_address.h"
#include "platform/program/settings_file.h"
#include "platform/widgets/gate_connect.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A program started from the desktop menu takes no option: its settings file
// is named too.
QString portHint() {
    return QStringLiteral("con la opción --tcp-port N o con la línea tcp-port = N en %1")
        .arg(platform::settingsFilePath(QCoreApplication::applicationName()));
}

QString listenError(const QTcpServer& server, quint16 port) {
    const QString portText = QString::number(port);
    switch (server.serverError()) {
        case QAbstractSocket::AddressInUseError:
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: ya está en uso "
                       "(quizá otra estación lo tiene abierto). Cierre el otro programa "
                       "o elija otro puerto %2.")
                .arg(portText, portHint());
        case QAbstractSocket::SocketAccessError:
#ifdef Q_OS_LINUX
            if (port < 1024)
                return QStringLiteral(
                           "No se puede escuchar en el puerto TCP %1: los puertos menores que "
                           "1024 requieren privilegios que este usuario no tiene. Elija un puerto "
                           "mayor que 1024 %2, o conceda el permiso al programa con "
                           "«setcap cap_net_bind_service=+ep» sobre el ejecutable, como "
                           "administrador (root).")
                    .arg(portText, portHint());
#endif
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: acceso denegado. "
                       "Elija otro puerto %2.")
                .arg(portText, portHint());
        default:
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: %2. "
                       "Elija otro puerto %3.")
                .arg(portText, server.errorString(), portHint());
    }
}

}  // namespace

RemoteControlServer::RemoteControlServer(const platform::PeerAllowList& allowed, QObject* parent)
    : QObject(parent),
      allowed_(allowed),
      server_(new QTcpServer(this)),
      clock_(&platform::steadyMilliseconds) {
    connect(server_, &QTcpServer::newConnection, this, &RemoteControlServer::connectionRequested);
}

QString RemoteControlServer::ownAddress() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

bool RemoteControlServer::listen(quint16 port, QString* error) {
    if (server_->listen(QHostAddress::Any, port))
        return true;
    if (error)
        *error = listenError(*server_, port);
    return false;
}

bool RemoteControlServer::isListening() const {
    return server_->isListening();
}

quint16 RemoteControlServer::port() const {
    return server_->serverPort();
}

bool RemoteControlServer::acceptWaiting() {
    // Requests held past a box may find the server already closed.
    while (server_->isListening() && server_->hasPendingConnections()) {
        QTcpSocket* peer = server_->nextPendingConnection();
        if (!allowed_.allows(peer->peerAddress())) {
            // The console of this load is still to come.
            emit peerRefused(platform::peerText(peer->peerAddress()));
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // One console per load: nothing listens from here on.
        server_->close();
        console_ = peer;
        console_->setParent(this);
        console_->setReadBufferSize(kReadBuffer);
        flooding_ = false;
        lastActivity_ = clock_();
        connect(console_, &QIODevice::readyRead, this, &RemoteControlServer::onArrival);
        connect(console_, &QIODevice::readyRead, this, &RemoteControlServer::dataArrived);
        return true;
    }
    return false;
}

void RemoteControlServer::sendStatusList(const QStringList& crops,
                                         const messages::WellValues& wells) {
    const QString list = messages::composeStatusList(crops, wells);
    if (console_ && !list.isEmpty())
        console_->write(platform::encodeCp1252(list));
}

// A flood whose length is a whole number of buffers ends on a full read, and
// nothing in its bytes tells that it has ended: the quiet after it does.
void RemoteControlServer::onArrival() {
    // Only a flood's end is told by the quiet before what comes next.
    if (!flooding_)
        return;
    const qint64 now = clock_();
    if (now - lastActivity_ >= kQuietMs)
        flooding_ = false;
    lastActivity_ = now;
}

void RemoteControlServer::readCommand() {
    if (!console_)
        return;
    // A request's handler may open a box, inside which anything can go.
    const QPointer<QTcpSocket> client = console_;
    const QPointer<RemoteControlServer> self = this;
    char bytes[kReadBuffer];
    const qint64 size = client->read(bytes, kReadBuffer);
    if (size <= 0)
        return;
    if (size >= kReadBuffer) {
        // The quiet that ends a flood counts from its last full read; a short
        // read ends it at once, so only a full one needs the time.
        flooding_ = true;
        lastActivity_ = clock_();
    } else if (flooding_) {
        flooding_ = false;
    } else {
        // Start and stop are two separate tests on the same bytes.
        const messages::RemoteCommand command =
            messages::recogniseRemoteCommand(QByteArrayView(bytes, size));
        if (command == messages::RemoteCommand::Start)
            emit startRequested();
        if (self && command == messages::RemoteCommand::Stop)
            emit stopRequested();
    }
    // What came while a box of this command was open raised no event of its
    // own (the socket does not report inside its own report).
    if (self)
        platform::raiseAgainIfWaiting(client, this, &RemoteControlServer::dataArrived);
}

void RemoteControlServer::close() {
    if (console_)
        console_->close();
    server_->close();
}
