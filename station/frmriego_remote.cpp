#include "frmriego.h"

bool frmriego::startListening(QString*) { return true; }
void frmriego::Winsock1_ConnectionRequest() {}
void frmriego::Winsock1_DataArrival() {}
