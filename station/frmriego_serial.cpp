#include "frmriego.h"

void frmriego::cmdEnviar_Click() {}
void frmriego::sendStatusFrame() {}
