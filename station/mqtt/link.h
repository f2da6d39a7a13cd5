// SPDX-License-Identifier: GPL-3.0-or-later
// The station's hold on its broker link, which the MQTT module makes: the
// broker's orders as this object's signals, so that the window connects them
// through its gate as it does the consoles'. Loaded only with --mqtt.
#pragma once

#include "station/mqtt/module.h"
#include "station/options.h"

#include <QObject>

#include <memory>
#include <optional>

namespace mqtt {

class StationLink : public QObject {
    Q_OBJECT
  public:
    StationLink(Module& module, const BrokerSettings& broker, QObject* parent = nullptr);
    ~StationLink() override;

    void start() { link_->start(); }
    void setState(const QByteArray& json) { link_->setState(json); }

  signals:
    void startRequested();
    void stopRequested();
    void orderRefused(const QString& line);
    void statusChanged(const QString& line);

  private:
    std::unique_ptr<Link> link_;
    // Closed with the serial ports when the program ends (Salir, a signal):
    // its closing says "offline" to the broker.
    class Goodbye;
    Goodbye* goodbye_;
};

// The module, loaded on first use and kept to the end; nullptr, *error then
// saying in Spanish what is missing and what to do.
Module* mqttModule(QString* error);

// $XDG_CONFIG_HOME/sarvelo/mqtt-clave: "usuario:contraseña", mode 0600.
QString passwordFilePath();

// What the module is given: the settings, and the user and password of
// passwordFilePath() when there is one. None if that file is refused, *error
// then saying in Spanish why and what to do (never what the file holds).
std::optional<BrokerSettings> brokerSettings(const platform::StationSettings::MqttBroker& broker,
                                             QString* error);

}  // namespace mqtt
