#include "frmriego.h"

void frmriego::cmdInicio_Click() {}
void frmriego::tmrTCult_Timer() {}
void frmriego::tmrControlTiempo_Timer() {}
void frmriego::cmdDetener_Click() {}
void frmriego::scheduleClock() {}
