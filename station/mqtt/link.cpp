// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt/link.h"

#include "platform/program/program_end.h"
#include "platform/program/program_module.h"

#include <QDir>
#include <QIODevice>
#include <QPluginLoader>

namespace mqtt {

class StationLink::Goodbye : public QIODevice {
  public:
    Goodbye(Link& link, QObject* parent) : QIODevice(parent), link_(link) {
        open(QIODevice::WriteOnly);
    }
    void close() override {
        link_.close();
        QIODevice::close();
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }

  private:
    Link& link_;
};

StationLink::StationLink(Module& module, const BrokerSettings& broker, QObject* parent)
    : QObject(parent) {
    StationRequests requests;
    requests.start = [this] { emit startRequested(); };
    requests.stop = [this] { emit stopRequested(); };
    requests.refused = [this](const QString& line) { emit orderRefused(line); };
    requests.status = [this](const QString& line) { emit statusChanged(line); };
    link_ = module.createLink(broker, std::move(requests));
    goodbye_ = new Goodbye(*link_, this);
    platform::closeAtEnd(goodbye_);
}

// The link goes first: nothing it still says reaches a half-gone object.
StationLink::~StationLink() {
    delete goodbye_;
    link_.reset();
}

Module* mqttModule(QString* error) {
    static QPluginLoader loader;
    QString why;
    if (auto* module = qobject_cast<Module*>(
            platform::loadModule(loader, QStringLiteral(SARVELO_MQTT_MODULE_FILE), &why)))
        return module;
    *error = QStringLiteral(
                 "No se puede usar MQTT: falta su módulo %1 o no sirve (%2). Instale el paquete "
                 "sarvelo-mqtt (o compile Tormelo entero), o arranque sin --mqtt ni «mqtt = URL» "
                 "en tormelo.conf.")
                 .arg(QDir::toNativeSeparators(
                          platform::moduleBesideProgram(QStringLiteral(SARVELO_MQTT_MODULE_FILE))),
                      why);
    return nullptr;
}

BrokerSettings brokerSettings(const platform::StationSettings::MqttBroker& broker) {
    BrokerSettings s;
    s.host = broker.host;
    s.port = broker.port;
    s.tls = broker.tls;
    s.caFile = broker.caFile;
    s.id = broker.id;
    return s;
}

}  // namespace mqtt
