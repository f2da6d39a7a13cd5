// SPDX-License-Identifier: GPL-3.0-or-later
// The remote console server's handlers: the server itself is Winsock1
// (station/links/console_server.h); these show its news and serve the console.
#include "station/frmriego.h"

#include <QLabel>

#include <cstdio>

bool frmriego::startListening(QString* error) {
    const QString address = ConsoleServer::ownAddress();
    lblIP->setText(address);
    lblIP->adjustSize();
    if (!Winsock1->listen(settings_.tcpPort, error))
        return false;
    // Port 0 lets the system choose: the console needs to be told which.
    if (settings_.tcpPort == 0) {
        const QString port = QString::number(Winsock1->port());
        lblIP->setText(address + QLatin1Char(':') + port);
        lblIP->adjustSize();
        std::fprintf(stderr, "Tormelo escucha en el puerto TCP %s.\n", qPrintable(port));
        std::fflush(stderr);
    }
    return true;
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
