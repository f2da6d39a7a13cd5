// SPDX-License-Identifier: GPL-3.0-or-later
// The farm's MQTT broker: Mqtt1 (station/mqtt/link.h, made by the MQTT
// module), on only with --mqtt. Its "inicio" and "detener" are the remote
// console's, through the same gate; it is given the state /api/estado serves
// at each change the station announces.
#include "station/frmriego.h"

#include "platform/widgets/gate_connect.h"
#include "station/mqtt/link.h"
#include "station/rules/state_changes.h"
#include "station/web/state.h"

#include <QLabel>

void frmriego::connectMqtt() {
    if (!settings_.mqtt)
        return;
    // What is refused is said when the window loads (startMqtt).
    const auto broker = mqtt::brokerSettings(*settings_.mqtt, &mqttRefused_);
    mqtt::Module* module = broker ? mqtt::mqttModule(&mqttRefused_) : nullptr;
    if (!module)
        return;
    Mqtt1 = new mqtt::StationLink(*module, *broker, this);
    Mqtt1->setObjectName(QStringLiteral("Mqtt1"));
    using platform::WhileHeld;
    // An order that arrives while a box is open waits for it, as the console's does.
    platform::connectThroughGate(gate_, Mqtt1, &mqtt::StationLink::startRequested, this,
                                 &frmriego::Mqtt1_Inicio, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Mqtt1, &mqtt::StationLink::stopRequested, this,
                                 &frmriego::Mqtt1_Detener, WhileHeld::Defer);
    auto show = [this](const QString& line) { lblMensaje->setText(line); };
    connect(Mqtt1, &mqtt::StationLink::orderRefused, this, show);
    connect(Mqtt1, &mqtt::StationLink::statusChanged, this, show);
    // The broker's subscribers follow the state inside a box too, as the pages do.
    platform::connectThroughGate(gate_, stateChanges, &rules::StateChanges::changed, this,
                                 &frmriego::sendMqttState, WhileHeld::Runs);
}

bool frmriego::startMqtt(QString* error) {
    if (!settings_.mqtt)
        return true;
    if (!Mqtt1) {
        *error = mqttRefused_;
        return false;
    }
    sendMqttState();
    Mqtt1->start();
    return true;
}

void frmriego::Mqtt1_Inicio() {
    remoteStart();
}

void frmriego::Mqtt1_Detener() {
    cmdDetener_Click();
}

void frmriego::sendMqttState() {
    Mqtt1->setState(web::stateJson(webState()));
}
