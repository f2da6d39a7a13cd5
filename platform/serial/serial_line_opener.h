// SPDX-License-Identifier: GPL-3.0-or-later
// A serial line opened on a thread of its own while the program builds its
// window: the lock file Qt takes beside the port is written through to the
// disk before the open returns, which costs milliseconds on a busy machine,
// and nothing on screen waits for it until the window is about to show.
#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

class QSerialPort;
class QThread;

namespace platform {

class SerialLineOpener {
  public:
    // Starts openSerialLine on name, with the program ended on signals
    // (endProgramOnSignals) from here. The application's name must be set
    // already: a refusal names its settings file.
    explicit SerialLineOpener(const QString& name, QIODevice::OpenMode mode = QIODevice::ReadWrite);
    ~SerialLineOpener();
    SerialLineOpener(const SerialLineOpener&) = delete;
    SerialLineOpener& operator=(const SerialLineOpener&) = delete;

    const QString& name() const { return name_; }

    // Waits for the open. The port, open as openSerialLine leaves it and
    // living in the thread that made the opener, without a parent; on failure
    // nothing, and *error says why in openSerialLine's words. Once only.
    std::unique_ptr<QSerialPort> take(QString* error);

  private:
    QString name_;
    QString error_;
    QSerialPort* port_ = nullptr;
    bool opened_ = false;
    std::unique_ptr<QThread> thread_;
};

}  // namespace platform
