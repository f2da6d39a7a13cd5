// SPDX-License-Identifier: GPL-3.0-or-later
// The remote control server's handlers: the server itself is Winsock1
// (station/links/remote_control_server.h); these show its news and serve the console.
#include "station/frmriego.h"
#include "station/rules/session_states.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <initializer_list>

bool frmriego::startListening(QString* error) {
    const QString address = RemoteControlServer::ownAddress();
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

// The confirmation and the start, as the two buttons would do them in turn, but
// with the controls set once, after the frame. Disabling the focused control
// moves the focus along the chain, where the start's button, briefly on
// between the two, could take it: with the focus on a control the
// confirmation disables, the two states are applied in turn, so the focus
// ends where it always did. Neither the wells' values nor the frame move the
// focus, so it is looked at once the frame has gone.
void frmriego::remoteStart() {
    if (!confirmList()) {
        // The end was asked for; where it returns (a test's handler), the start
        // follows as it always did.
        cmdInicio_Click();
        return;
    }
    sendStartFrame();
    const QWidget* focused = focusWidget();
    bool focusMoves = false;
    for (const QWidget* w : std::initializer_list<const QWidget*>{cmdListo, cboCultivos, cmdQuitar,
                                                                  cmdBuscar, txtBuscar})
        focusMoves = focusMoves || (focused && (focused == w || w->isAncestorOf(focused)));
    if (focusMoves) {
        applySessionState(rules::SessionState::Ready);
        showRun(rules::SessionState::Running);
        return;
    }
    showRun(rules::SessionState::ConfirmedAndRunning);
}
