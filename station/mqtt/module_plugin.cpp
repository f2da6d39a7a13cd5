// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT module's entry: the one object the station's loader asks for.
#include "station/mqtt/client.h"
#include "station/mqtt/module.h"

#include <QObject>

namespace mqtt {

class MqttModulePlugin : public QObject, public Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SARVELO_MQTT_MODULE_IID)
    Q_INTERFACES(mqtt::Module)
  public:
    std::unique_ptr<Link> createLink(const BrokerSettings& broker,
                                     StationRequests requests) override {
        return std::make_unique<Client>(broker, std::move(requests));
    }
};

}  // namespace mqtt

#include "module_plugin.moc"
