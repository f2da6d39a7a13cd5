// SPDX-License-Identifier: GPL-3.0-or-later
// Where a station is on the broker: sarvelo/ID/disponible, estado, orden; its
// Home Assistant device under homeassistant/device/sarvelo_ID/config.
#pragma once

#include <QByteArray>
#include <QString>

namespace mqtt {

QByteArray topic(const QString& id, const char* leaf);  // sarvelo/ID/leaf
QByteArray discoveryTopic(const QString& id);
inline constexpr char kHomeAssistantStatus[] = "homeassistant/status";

// The device, as Home Assistant's MQTT device discovery reads it: the four
// wells, the eight slots, the run's state and the two buttons, all available
// while sarvelo/ID/disponible says "online".
QByteArray discoveryConfig(const QString& id);

}  // namespace mqtt
