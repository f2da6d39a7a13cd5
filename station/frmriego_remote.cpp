// The remote console server's handlers: the server itself is Winsock1
// (station/links/console_server.h); these show its news and serve the console.
#include "frmriego.h"

#include <QLabel>

bool frmriego::startListening(QString* error) {
    lblIP->setText(ConsoleServer::ownAddress());
    lblIP->adjustSize();
    return Winsock1->listen(settings_.tcpPort, error);
}

void frmriego::Winsock1_ConnectionRequest() {
    // Strangers are refused inside, each shown by its own signal.
    if (!Winsock1->acceptWaiting())
        return;
    lblMensaje->setText(QStringLiteral("Conectado... Enviando Datos"));
    Winsock1->sendStatusList(irrigationList(), wellValues());
    lblMensaje->setText(QStringLiteral("Datos enviados..."));
}

// A start or stop it reads comes back as startRequested or stopRequested.
void frmriego::Winsock1_DataArrival() {
    Winsock1->readCommand();
}
