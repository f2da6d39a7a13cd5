// SPDX-License-Identifier: GPL-3.0-or-later
// One station on the broker, through libmosquitto driven from the event loop
// that runs the window: a QSocketNotifier on its socket (read, and write while
// it has something to write) and a timer for its housekeeping. No thread of
// its own, and no call that waits on the broker: a host given by name is
// looked up by the system's resolver, which may wait; give an address.
#pragma once

#include "station/mqtt/backoff.h"
#include "station/mqtt/module.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace mqtt {

class Client : public QObject, public Link {
    Q_OBJECT
  public:
    // later(wait, what) runs what after wait; tests give their own clock.
    using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    Client(const BrokerSettings& broker, StationRequests requests, Later later = {});
    ~Client() override;

    void start() override;
    void setState(const QByteArray& json) override;
    void close() override;

    bool connected() const { return connected_; }
    int ordersRefused() const { return refused_; }

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    void attempt(bool first);
    void failed(const QString& why);
    void lost(int rc, int errnum);
    // After each call into the library: its failures, and its socket.
    void settle(int rc);
    void connectedNow();
    void message(const QByteArray& topic, const QByteArray& payload, bool retained);
    void publish(const QByteArray& topic, const QByteArray& payload, bool retain);
    void publishAll();
    void publishDiscovery();
    // The notifiers follow the library's socket, which a reconnection changes.
    void followSocket();
    void say(const QString& line);

    BrokerSettings broker_;
    StationRequests requests_;
    Later later_;
    mosquitto* mosq_ = nullptr;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    int socket_ = -1;
    QTimer housekeeping_;
    Backoff backoff_;
    bool connected_ = false;
    bool closing_ = false;
    bool retrying_ = false;
    bool refusedByBroker_ = false;
    int disconnects_ = 0;  // the library's disconnect callbacks
    int disconnectsSeen_ = 0;
    QByteArray state_;
    QString said_;
    int refused_ = 0;
};

}  // namespace mqtt
