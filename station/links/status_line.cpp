// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/links/status_line.h"

#include "platform/serial/serial_line.h"

#include <QSerialPort>

StatusLine::StatusLine(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    // A line whose other end has gone fails every write underneath, and the
    // port would retry its pending bytes at every turn of the event loop.
    connect(port_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(error); });
    // After the port has finished its own turn: writing from inside its report
    // would race its next write of the same buffer.
    connect(port_, &QSerialPort::bytesWritten, this, &StatusLine::onBytesWritten,
            Qt::QueuedConnection);
}

bool StatusLine::open(const QString& name, QString* error) {
    // Only ever written: a port never polled for reading cannot be woken by a
    // line whose other end has gone.
    return platform::openSerialLine(*port_, name, error, QIODevice::WriteOnly);
}

bool StatusLine::isOpen() const {
    return port_->isOpen();
}

// The port's own buffer would keep every frame handed to it, however old, and
// a slow line would fall further behind with every start. So only one frame is
// ever in it: each frame states the whole situation, and one not yet started
// is worth nothing once a newer one exists.
void StatusLine::send(const QString& text) {
    if (!port_->isOpen())
        return;
    if (port_->bytesToWrite() > 0) {
        waiting_ = text;
        waitingBytes_ = text.size();  // one byte a character on the line
        return;
    }
    // The started frame may be all with the line before the port says so: a
    // frame still waiting then is older than this one.
    waiting_.reset();
    waitingBytes_ = 0;
    platform::writeText(*port_, text);
}

qint64 StatusLine::queuedBytes() const {
    return port_->bytesToWrite() + (waiting_ ? waitingBytes_ : 0);
}

// The started frame is all with the line now: the waiting one follows it.
void StatusLine::onBytesWritten() {
    if (!waiting_ || port_->bytesToWrite() > 0 || !port_->isOpen())
        return;
    const QString text = *waiting_;
    waiting_.reset();
    waitingBytes_ = 0;
    platform::writeText(*port_, text);
}

// The pending bytes are a lost frame: drop them, and the frame waiting behind
// them, so that the station goes on quietly.
void StatusLine::onError(int error) {
    if (clearing_ || !port_->isOpen() ||
        (error != QSerialPort::ResourceError && error != QSerialPort::WriteError))
        return;
    clearing_ = true;
    waiting_.reset();
    waitingBytes_ = 0;
    port_->clear(QSerialPort::Output);
    port_->clearError();
    clearing_ = false;
    emit framesDropped();
}
