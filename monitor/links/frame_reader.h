// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's serial line: the port, its reopening after the other end went
// away, and the assembler that cuts what arrives into frames. The window wires
// its signals to its handlers and shows each chunk's result.
#pragma once

#include "monitor/links/frame_assembler.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

namespace platform {
class SerialLineOpener;
}

class FrameReader : public QObject {
    Q_OBJECT
  public:
    static constexpr int kReopenIntervalMs = 2000;

    explicit FrameReader(QObject* parent = nullptr);

    // 9600,n,8,1, read and write (platform/serial/serial_line.h). On failure returns
    // false and *error says why.
    bool open(const QString& name, QString* error);
    // The same, with the line that opener has opened (or failed to open)
    // meanwhile; it takes the place of this reader's port.
    bool open(platform::SerialLineOpener& opener, QString* error);

    // Reads everything waiting. A read that brought characters is reported as
    // chunkRead; gathered is the length of the frame kept so far.
    void read(qsizetype gathered);
    // Tries to open the line again; stops trying once it is open.
    void reopen();
    // The line went away: whatever comes next starts a new frame.
    void forgetFrame() { assembler_.reset(); }

    QSerialPort* port() const { return port_; }
    QTimer* reopenTimer() const { return reopenTimer_; }

  signals:
    // Characters are waiting: call read.
    void readyRead();
    // Any other event of the line, which brings no characters of its own.
    void lineEvent();
    // The other end went away: the port is closed and reopen is due every
    // kReopenIntervalMs (reopenDue). The frame cut short will never be completed.
    void lineLost();
    void reopenDue();
    // What one read does: text is what to keep of it (without the "@" that
    // ended a frame).
    void chunkRead(FrameAssembler::Step step, const QString& text);

  private:
    // The open port's events, as this reader reports them.
    void watchPort();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort* port_;
    QTimer* reopenTimer_;
    QString name_;
    FrameAssembler assembler_;
};
