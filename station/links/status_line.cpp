// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/links/status_line.h"

#include "platform/core/cp1252_codec.h"
#include "platform/serial/serial_line.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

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
    send(platform::encodeCp1252(text));
}

void StatusLine::send(const QByteArray& bytes) {
    if (!port_->isOpen())
        return;
    if (port_->bytesToWrite() > 0) {
        waiting_ = bytes;
        return;
    }
    // The started frame may be all with the line before the port says so: a
    // frame still waiting then is older than this one.
    waiting_.reset();
    platform::writeBytes(*port_, bytes);
}

qint64 StatusLine::queuedBytes() const {
    return port_->bytesToWrite() + (waiting_ ? waiting_->size() : 0);
}

// The started frame is all with the line now: the waiting one follows it.
void StatusLine::onBytesWritten() {
    if (!waiting_ || port_->bytesToWrite() > 0 || !port_->isOpen())
        return;
    const QByteArray bytes = *waiting_;
    waiting_.reset();
    platform::writeBytes(*port_, bytes);
}

// A frame is handed to the port only whole, and only when the port holds
// nothing (send, onBytesWritten), so every frame starts at a frame's first
// byte. The port reports a full line (EAGAIN: a reader that stopped reading)
// as a ResourceError, as it does a hang-up (EIO); only the descriptor's state
// tells them apart. A full line is waited for: the port goes on writing when
// the line takes bytes again and says so with bytesWritten, so the started
// frame goes out whole. A line whose other end has gone (or that refuses a
// write for any other reason) takes no more of the started frame, and what it
// took went with it: the rest and the frame waiting behind it are dropped,
// and the next frame starts on an empty port, whole or not at all.
void StatusLine::onError(int error) {
    if (clearing_ || !port_->isOpen() ||
        (error != QSerialPort::ResourceError && error != QSerialPort::WriteError))
        return;
    if (error == QSerialPort::ResourceError && !lineGone()) {
        port_->clearError();
        return;
    }
    clearing_ = true;
    waiting_.reset();
    port_->clear(QSerialPort::Output);
    port_->clearError();
    clearing_ = false;
    emit framesDropped();
}

// A terminal whose other end has gone (a pseudo-terminal's master closed, a
// hung-up or removed device) reports a hang-up or an error when polled; a full
// one only stops reporting that it may be written.
bool StatusLine::lineGone() const {
#ifdef Q_OS_UNIX
    pollfd line{int(port_->handle()), POLLOUT, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}
