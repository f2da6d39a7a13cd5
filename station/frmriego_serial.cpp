// The serial status link: one status frame per start and per "&Enviar".
#include "frmriego.h"
#include "serial_line.h"

#include <QSerialPort>

#include <memory>

namespace {

const char kLossWatched[] = "sarveloFrameLossWatched";

// A line whose other end has gone fails every write underneath, and the port
// would retry its pending bytes at every turn of the event loop. Those bytes
// are a lost frame: drop them, so that the station goes on quietly.
void dropFramesOnLineFailure(QSerialPort& port) {
    if (port.property(kLossWatched).toBool())
        return;
    port.setProperty(kLossWatched, true);
    // Clearing a dead line fails as well and reports it: the guard keeps that
    // report from clearing again.
    auto clearing = std::make_shared<bool>(false);
    QObject::connect(&port, &QSerialPort::errorOccurred, &port,
                     [&port, clearing](QSerialPort::SerialPortError error) {
                         if (*clearing || (error != QSerialPort::ResourceError &&
                                           error != QSerialPort::WriteError))
                             return;
                         *clearing = true;
                         port.clear(QSerialPort::Output);
                         port.clearError();
                         *clearing = false;
                     });
}

}  // namespace

void frmriego::cmdEnviar_Click() {
    sendStatusFrame();
}

// Handed to the port in one write and not waited for: with nobody at the other
// end the frame is lost and the station goes on. Nothing is ever read back.
void frmriego::sendStatusFrame() {
    if (!Comm1 || !Comm1->isOpen())
        return;
    dropFramesOnLineFailure(*Comm1);
    platform::writeText(*Comm1, messages::composeStatusFrame(irrigationList(), wellValues()));
}
