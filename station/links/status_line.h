// The station's serial status line: opened as the station sets it up, written
// and never read. Each frame goes out in one write that returns at once.
#pragma once

#include <QObject>
#include <QString>

class QSerialPort;

class StatusLine : public QObject {
    Q_OBJECT
  public:
    explicit StatusLine(QObject* parent = nullptr);

    // 9600,n,8,1, write only (platform/serial_line.h). On failure returns false
    // and *error says why.
    bool open(const QString& name, QString* error);
    bool isOpen() const;
    // The whole text in one write, not waited for; nothing when not open. With
    // nobody at the other end the text is lost and the station goes on.
    void send(const QString& text);

    QSerialPort* port() const { return port_; }

  signals:
    // The line's other end has gone and what was waiting to go out was dropped.
    void framesDropped();

  private:
    void onError(int error);

    QSerialPort* port_;
    // Clearing a dead line fails as well and reports it: this keeps that report
    // from clearing again.
    bool clearing_ = false;
};
