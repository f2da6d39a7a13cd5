#include "status_line.h"

#include "serial_line.h"

#include <QSerialPort>

StatusLine::StatusLine(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    // A line whose other end has gone fails every write underneath, and the
    // port would retry its pending bytes at every turn of the event loop.
    connect(port_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(error); });
}

bool StatusLine::open(const QString& name, QString* error) {
    // Only ever written: a port never polled for reading cannot be woken by a
    // line whose other end has gone.
    return platform::openSerialLine(*port_, name, error, QIODevice::WriteOnly);
}

bool StatusLine::isOpen() const {
    return port_->isOpen();
}

void StatusLine::send(const QString& text) {
    if (!port_->isOpen())
        return;
    platform::writeText(*port_, text);
}

// The pending bytes are a lost frame: drop them, so that the station goes on
// quietly.
void StatusLine::onError(int error) {
    if (clearing_ || !port_->isOpen() ||
        (error != QSerialPort::ResourceError && error != QSerialPort::WriteError))
        return;
    clearing_ = true;
    port_->clear(QSerialPort::Output);
    port_->clearError();
    clearing_ = false;
    emit framesDropped();
}
