#include "frmriego.h"

#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>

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

void frmriego::Winsock1_ConnectionRequest() {}
void frmriego::Winsock1_DataArrival() {}
