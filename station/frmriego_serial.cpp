// SPDX-License-Identifier: GPL-3.0-or-later
// The serial status link: one status frame per start and per "&Enviar".
#include "station/frmriego.h"

void frmriego::cmdEnviar_Click() {
    sendStatusFrame();
}

// Handed to the line in one write and not waited for: with nobody at the other
// end the frame is lost and the station goes on. Nothing is ever read back.
void frmriego::sendStatusFrame() {
    Comm1->send(messages::composeStatusFrame(irrigationList(), wellValues()));
}
