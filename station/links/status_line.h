// SPDX-License-Identifier: GPL-3.0-or-later
// The station's serial status line: opened as the station sets it up, written
// and never read. A frame goes to the line at once when nothing is on its way
// before it; otherwise it waits, and a newer frame takes the waiting one's
// place, so the line never carries a state older than the one frame already
// started and the newest one.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSerialPort;

class StatusLine : public QObject {
    Q_OBJECT
  public:
    explicit StatusLine(QObject* parent = nullptr);

    // 9600,n,8,1, write only (platform/serial/serial_line.h). On failure returns false
    // and *error says why.
    bool open(const QString& name, QString* error);
    bool isOpen() const;
    // Not waited for; nothing when not open. With nothing on its way the whole
    // text is handed to the line in one write; behind a frame already started,
    // it waits in the place of any frame still waiting. With nobody at the
    // other end the text is lost and the station goes on.
    void send(const QString& text);
    // The same with the text already in Windows-1252 (one byte a character).
    void send(const QByteArray& bytes);

    // The bytes held by the program: what the port still has to hand to the
    // line of the frame started, and the frame waiting behind it.
    qint64 queuedBytes() const;

    QSerialPort* port() const { return port_; }

  signals:
    // The line's other end has gone and what was waiting to go out was dropped.
    // Never for a line that is only full or slow: that one is waited for.
    void framesDropped();

  private:
    void onError(int error);
    void onBytesWritten();
    bool lineGone() const;

    QSerialPort* port_;
    // The newest frame, waiting for the started one to be handed to the line.
    std::optional<QByteArray> waiting_;
    // Clearing a dead line fails as well and reports it: this keeps that report
    // from clearing again.
    bool clearing_ = false;
};
