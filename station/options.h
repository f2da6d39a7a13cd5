// SPDX-License-Identifier: GPL-3.0-or-later
// What the station may be told at start, by its command line or by the
// user's settings file (tormelo.conf): its serial port, TCP port, catalogue,
// allowed consoles, web console and the farm's MQTT broker.
#pragma once

#include "platform/program/option_parser.h"
#include "platform/program/peer_allow_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

QString defaultCataloguePath();  // cultivos.mdb in the program's folder

struct StationSettings {
    QString serialPort = defaultSerialPortName();
    quint16 tcpPort = 1007;
    QString cataloguePath;  // default: defaultCataloguePath()
    PeerAllowList allowed = PeerAllowList::defaults();
    // The web console's port (0: one the system picks); none: no web console.
    std::optional<quint16> webPort;
    bool webAddress = false;  // print the web console's address and end
    bool webNewKey = false;   // make the web console a new key
    QByteArray webKey;        // filled at start when the web console is on

    // The farm's MQTT broker (--mqtt URL); none: no broker, no MQTT module.
    struct MqttBroker {
        QString host;
        quint16 port = 1883;
        bool tls = false;  // mqtts://
        QString id;        // the station's name on the broker: sarvelo/ID/
        QString caFile;    // --mqtt-ca; empty: the system's CA store
    };
    std::optional<MqttBroker> mqtt;
};

// The station's web console options that print and end open no window.
bool needsDisplay(const StationSettings& settings);

// See options::parse; settingsFile empty: the command line alone.
std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile = QString());

}  // namespace platform
