#include "frmriego.h"

void frmriego::cboCultivos_Click() {}
void frmriego::cboCultivos_KeyPress(int& keyAscii) { keyAscii = 0; }
void frmriego::cmdBuscar_Click() {}
void frmriego::cmdQuitar_Click() {}
void frmriego::cmdListo_Click() {}
