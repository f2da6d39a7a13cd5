#include "frmriego.h"

void frmriego::cmdModifica_Click() {}
