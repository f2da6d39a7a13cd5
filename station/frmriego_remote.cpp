#include "frmriego.h"

#include "cp1252_codec.h"
#include "status_messages.h"

#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The address a console on another machine would use: the first IPv4 address
// of an interface that is up and not the loopback one.
QString ownIPv4Address() {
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

QString listenError(const QTcpServer& server, quint16 port) {
    const QString portText = QString::number(port);
    switch (server.serverError()) {
        case QAbstractSocket::AddressInUseError:
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: ya está en uso "
                       "(quizá otra estación lo tiene abierto). Cierre el otro programa "
                       "o elija otro puerto con --tcp-port.")
                .arg(portText);
        case QAbstractSocket::SocketAccessError:
#ifdef Q_OS_LINUX
            if (port < 1024)
                return QStringLiteral(
                           "No se puede escuchar en el puerto TCP %1: los puertos menores que "
                           "1024 requieren privilegios que este usuario no tiene. Elija un puerto "
                           "mayor que 1024 con --tcp-port, o conceda el permiso al programa con "
                           "«setcap cap_net_bind_service=+ep» sobre el ejecutable.")
                    .arg(portText);
#endif
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: acceso denegado. "
                       "Elija otro puerto con --tcp-port.")
                .arg(portText);
        default:
            return QStringLiteral(
                       "No se puede escuchar en el puerto TCP %1: %2. "
                       "Elija otro puerto con --tcp-port.")
                .arg(portText, server.errorString());
    }
}

// What the console's socket may hold before the window reads it. A command is
// at most seven bytes, so a full buffer is a flood, never a command, and the
// kernel holds the rest until the window has read this much.
constexpr qint64 kConsoleReadBuffer = 4096;

// Set on the console's socket while a flood is being read: its last piece,
// however short, belongs to it too.
constexpr char kFlooding[] = "sarveloFlooding";

// A peer behind a dual-stack socket as the operator knows it: 127.0.0.1, not
// ::ffff:127.0.0.1.
QString peerText(const QHostAddress& peer) {
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    return mapped && peer.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4).toString()
                                                                      : peer.toString();
}

}  // namespace

bool frmriego::startListening(QString* error) {
    lblIP->setText(ownIPv4Address());
    lblIP->adjustSize();

    Winsock1 = new QTcpServer(this);
    // A request that falls while a box is open waits for it to close; the
    // window may be gone by then.
    connect(Winsock1, &QTcpServer::newConnection, this, [this] {
        gate_.runOrDefer([self = QPointer<frmriego>(this)] {
            if (self)
                self->Winsock1_ConnectionRequest();
        });
    });
    if (!Winsock1->listen(QHostAddress::Any, settings_.tcpPort)) {
        if (error)
            *error = listenError(*Winsock1, settings_.tcpPort);
        return false;
    }
    return true;
}

void frmriego::Winsock1_ConnectionRequest() {
    // Requests deferred past a box may find the server already closed.
    while (Winsock1 && Winsock1->isListening() && Winsock1->hasPendingConnections()) {
        QTcpSocket* peer = Winsock1->nextPendingConnection();
        if (!settings_.allowed.allows(peer->peerAddress())) {
            // Refused before anything is sent or read; the console of this
            // load is still to come.
            lblMensaje->setText(QStringLiteral("Conexión rechazada: ") +
                                peerText(peer->peerAddress()));
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // One console per load: nothing listens from here on.
        Winsock1->close();
        Winsock1Client = peer;
        Winsock1Client->setParent(this);
        Winsock1Client->setReadBufferSize(kConsoleReadBuffer);
        gate_.connectData(Winsock1Client, [self = QPointer<frmriego>(this)] {
            if (self)
                self->Winsock1_DataArrival();
        });

        lblMensaje->setText(QStringLiteral("Conectado... Enviando Datos"));
        const QString list = messages::composeStatusList(irrigationList(), wellValues());
        if (!list.isEmpty())
            Winsock1Client->write(platform::encodeCp1252(list));
        lblMensaje->setText(QStringLiteral("Datos enviados..."));
        return;
    }
}

void frmriego::Winsock1_DataArrival() {
    if (!Winsock1Client)
        return;
    const QPointer<QTcpSocket> client = Winsock1Client;
    const QByteArray bytes = client->read(kConsoleReadBuffer);
    if (bytes.isEmpty())
        return;
    if (bytes.size() >= kConsoleReadBuffer) {
        client->setProperty(kFlooding, true);
    } else if (client->property(kFlooding).toBool()) {
        client->setProperty(kFlooding, false);
    } else {
        // Start and stop are two separate tests on the same text.
        const messages::RemoteCommand command =
            messages::recogniseRemoteCommand(platform::decodeCp1252(bytes));
        if (command == messages::RemoteCommand::Start) {
            cmdListo_Click();
            cmdInicio_Click();
        }
        if (command == messages::RemoteCommand::Stop)
            cmdDetener_Click();
    }
    // What came while a box of this command was open raised no event of its
    // own (the socket does not report inside its own report): it is the next
    // receive event, once this one has ended.
    if (client && client->bytesAvailable() > 0) {
        QTimer::singleShot(0, client, [this] {
            gate_.runOrDefer([self = QPointer<frmriego>(this)] {
                if (self)
                    self->Winsock1_DataArrival();
            });
        });
    }
}
