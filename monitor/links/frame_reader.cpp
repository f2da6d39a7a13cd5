// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/links/frame_reader.h"

#include "platform/serial/serial_line.h"
#include "platform/serial/serial_line_opener.h"

#include <QTimer>

FrameReader::FrameReader(QObject* parent)
    : QObject(parent), port_(new QSerialPort(this)), reopenTimer_(new QTimer(this)) {
    reopenTimer_->setInterval(kReopenIntervalMs);
    connect(reopenTimer_, &QTimer::timeout, this, &FrameReader::reopenDue);
}

bool FrameReader::open(const QString& name, QString* error) {
    name_ = name;
    if (!platform::openSerialLine(*port_, name_, error))
        return false;
    watchPort();
    return true;
}

bool FrameReader::open(platform::SerialLineOpener& opener, QString* error) {
    name_ = opener.name();
    std::unique_ptr<QSerialPort> port = opener.take(error);
    if (!port)
        return false;
    delete port_;
    port_ = port.release();
    port_->setParent(this);
    watchPort();
    return true;
}

void FrameReader::watchPort() {
    connect(port_, &QIODevice::readyRead, this, &FrameReader::readyRead, Qt::UniqueConnection);
    // Queued: the port's own read handler is still running when it reports.
    connect(port_, &QSerialPort::errorOccurred, this, &FrameReader::onError,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void FrameReader::read(qsizetype gathered) {
    const QString chunk = platform::readAllText(*port_);
    // A line-state change or a line error brings no characters: nothing to show.
    if (chunk.isEmpty())
        return;
    const FrameAssembler::Step step = assembler_.next(gathered, chunk);
    emit chunkRead(step, step == FrameAssembler::Step::Show ? chunk.left(chunk.size() - 1) : chunk);
}

void FrameReader::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError)
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) {
        emit lineEvent();
        return;
    }
    // A pseudo-terminal whose master closed reads as an endless error: stop
    // reading at once and try again now and then.
    if (!port_->isOpen())
        return;
    port_->close();
    reopenTimer_->start();
    emit lineLost();
}

void FrameReader::reopen() {
    if (port_->isOpen()) {
        reopenTimer_->stop();
        return;
    }
    if (platform::openSerialLine(*port_, name_, nullptr))
        reopenTimer_->stop();
}
