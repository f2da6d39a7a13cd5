// SPDX-License-Identifier: GPL-3.0-or-later
// What the station asks of its MQTT module (tormelo_mqtt.so beside the
// program). The module holds all that links libmosquitto and is loaded only
// with --mqtt: a station without it maps none of it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace mqtt {

struct BrokerSettings {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString caFile;  // empty: the system's store
    QString id;      // sarvelo/ID/
    QByteArray user;
    QByteArray password;  // never logged, never shown
};

// What the broker asks of the station. Each runs from the event loop, never
// from inside libmosquitto, so a box it opens cannot re-enter the client.
struct StationRequests {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void(const QString& line)> refused;  // an order that is none
    std::function<void(const QString& line)> status;   // the broker reached or lost
};

// A station's presence on the broker: availability, state, discovery, orders.
class Link {
  public:
    virtual ~Link() = default;
    // Starts connecting; never waits for the broker.
    virtual void start() = 0;
    // The state as GET /api/estado gives it: published now if connected, and
    // at every (re)connection.
    virtual void setState(const QByteArray& json) = 0;
    // "offline", then a clean disconnect, written before it returns.
    virtual void close() = 0;
};

class Module {
  public:
    virtual ~Module() = default;
    virtual std::unique_ptr<Link> createLink(const BrokerSettings& broker,
                                             StationRequests requests) = 0;
};

}  // namespace mqtt

#define SARVELO_MQTT_MODULE_IID "org.sarvelo.Tormelo.MqttModule/1"
Q_DECLARE_INTERFACE(mqtt::Module, SARVELO_MQTT_MODULE_IID)
