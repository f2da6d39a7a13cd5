// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/serial_line_opener.h"

#include "platform/program/program_end.h"
#include "platform/serial/serial_line.h"

#include <QSerialPort>
#include <QThread>

#include <utility>

namespace platform {

SerialLineOpener::SerialLineOpener(const QString& name, QIODevice::OpenMode mode) : name_(name) {
    // The open port is closed on a signal; what listens for them belongs here.
    endProgramOnSignals();
    QThread* home = QThread::currentThread();
    thread_.reset(QThread::create([this, home, mode] {
        // Made here, so that its notifiers belong to a thread with an event
        // dispatcher; handed over before the thread ends, notifiers and all.
        auto* port = new QSerialPort;
        opened_ = openSerialLine(*port, name_, &error_, mode);
        port->moveToThread(home);
        port_ = port;
    }));
    thread_->start();
}

SerialLineOpener::~SerialLineOpener() {
    if (thread_)
        thread_->wait();
    delete port_;
}

std::unique_ptr<QSerialPort> SerialLineOpener::take(QString* error) {
    thread_->wait();
    std::unique_ptr<QSerialPort> port(std::exchange(port_, nullptr));
    if (!opened_) {
        if (error)
            *error = error_;
        port.reset();
    }
    return port;
}

}  // namespace platform
