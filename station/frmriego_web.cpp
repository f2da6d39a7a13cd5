// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's handlers: the console itself is WebConsole1
// (station/web/link.h, made by the web module), on only with
// --web-port. Its start and stop are the remote console's, through the same
// gate; it is sent what the window shows at each change the station announces.
#include "station/frmriego.h"

#include "platform/widgets/gate_connect.h"
#include "station/rules/selection.h"
#include "station/rules/session_states.h"
#include "station/rules/state_changes.h"
#include "station/web/link.h"
#include "station/web/module_loader.h"

#include <QLabel>
#include <QListWidget>

#include <cstdio>

void frmriego::connectWebConsole() {
    if (!WebConsole1)
        return;
    using platform::WhileHeld;
    // A command that arrives while a box is open waits for it, as the console's does.
    platform::connectThroughGate(gate_, WebConsole1, &web::ServerLink::startRequested, this,
                                 &frmriego::WebConsole1_Inicio, WhileHeld::Defer);
    platform::connectThroughGate(gate_, WebConsole1, &web::ServerLink::stopRequested, this,
                                 &frmriego::WebConsole1_Detener, WhileHeld::Defer);
    connect(WebConsole1, &web::ServerLink::peerRefused, this, &frmriego::showPeerRefused);
    connect(WebConsole1, &web::ServerLink::keyRefused, this,
            [this](const QString& line) { lblMensaje->setText(line); });
    // The pages are a view of the state: they follow it inside a box too, so
    // that the clock they show runs on.
    platform::connectThroughGate(gate_, stateChanges, &rules::StateChanges::changed, this,
                                 &frmriego::sendWebState, WhileHeld::Runs);
}

bool frmriego::startWebConsole(QString* error) {
    if (!settings_.webPort)
        return true;
    // Tormelo does not start without the module; a window made all the same
    // says what is missing, as for a port in use.
    if (!WebConsole1) {
        web::webModule(error);
        return false;
    }
    if (!WebConsole1->listen(*settings_.webPort, error))
        return false;
    // Port 0 lets the system choose: whoever opens the page needs to be told which.
    if (*settings_.webPort == 0) {
        std::fprintf(stderr, "Tormelo sirve la consola web en el puerto TCP %u.\n",
                     unsigned(WebConsole1->port()));
        std::fflush(stderr);
    }
    sendWebState();
    return true;
}

void frmriego::WebConsole1_Inicio() {
    remoteStart();
    WebConsole1->commandDone(webState());
}

void frmriego::WebConsole1_Detener() {
    cmdDetener_Click();
    WebConsole1->commandDone(webState());
}

void frmriego::sendWebState() {
    WebConsole1->setState(webState());
}

web::StationState frmriego::webState() const {
    web::StationState state;
    const messages::WellValues wells = wellValues();
    for (size_t w = 0; w < wells.size(); ++w)
        state.pozos[w] = wells[w] == 1;
    const int listed = rules::listedSlots(lstRegar->count());
    for (int i = 0; i < listed; ++i) {
        const auto slot = static_cast<size_t>(i);
        web::CropSlot crop;
        crop.nombre = lstRegar->item(i)->text();
        bool number = false;
        const int hours = lblTCul[slot]->text().toInt(&number);
        if (number)
            crop.horas = hours;
        crop.terminado = !lblrtermino[slot]->isHidden();
        state.cultivos.append(crop);
    }
    using S = rules::SessionState;
    if (sessionState_ == S::Running)
        state.riego = QStringLiteral("en curso");
    else if (sessionState_ == S::Ended)
        state.riego = QStringLiteral("terminado");
    else if (sessionState_ == S::Stopped)
        state.riego = QStringLiteral("detenido");
    state.hora = clock().toString(QStringLiteral("HH:mm:ss"));
    return state;
}
