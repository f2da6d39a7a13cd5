// SPDX-License-Identifier: GPL-3.0-or-later
// The serial status link: one status frame per start and per "&Enviar".
#include "station/frmriego.h"

#include "platform/core/cp1252_codec.h"

void frmriego::cmdEnviar_Click() {
    sendStatusFrame();
}

// Handed to the line in one write and not waited for: with nobody at the other
// end the frame is lost and the station goes on. Nothing is ever read back.
// Composed only after the list or a well has changed (connectHandlers), so a
// start over the same list writes at once.
void frmriego::sendStatusFrame() {
    if (!statusFrame_)
        statusFrame_ =
            platform::encodeCp1252(messages::composeStatusFrame(listedNames(), wellValues()));
    Comm1->send(*statusFrame_);
}
