// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt/topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mqtt {

// Builds the MQTT topic names a station uses and the one JSON document that describes it to Home
// Assistant. discoveryConfig() makes a Components collector, the add functions fill it, and the
// result goes into the document beside the device and availability details. The collector builds
// the state topic once and the sensors share it, each template picking its own value out of the
// same state JSON. The buttons send their orders to a separate topic. Nothing is kept between
// calls.
QByteArray topic(const QString& id, const char* leaf) {
    return "sarvelo/" + id.toUtf8() + '/' + leaf;
}

QByteArray discoveryTopic(const QString& id) {
    return "homeassistant/device/sarvelo_" + id.toUtf8() + "/config";
}

namespace {

// The device's entities, each under its key with its unique id.
class Components {
  public:
    explicit Components(const QString& id)
        : unique_(QStringLiteral("sarvelo_") + id),
          state_(QString::fromUtf8(topic(id, "estado"))) {}
    // The object is taken by value, so the id goes into this copy. With ID "norte" the key "pozo1"
    // gets "sarvelo_norte_pozo1". A key must be used once only: a second insert under it would
    // replace the first entity.
    void add(const QString& key, QJsonObject c) {
        c.insert(QStringLiteral("unique_id"), unique_ + QLatin1Char('_') + key);
        all_.insert(key, c);
    }
    const QString& state() const { return state_; }
    const QString& unique() const { return unique_; }
    const QJsonObject& all() const { return all_; }

  private:
    // Serves both as the prefix of the entities' ids and as the device's identifier, so another
    // station ID makes another device.
    QString unique_;
    QString state_;
    QJsonObject all_;
};

void addWells(Components& c) {
    // Keys and names count from 1, the JSON array from 0: w = 0 gives "pozo1", shown as "Pozo 1",
    // reading regando[0].
    for (int w = 0; w < 4; ++w)
        c.add(QStringLiteral("pozo%1").arg(w + 1),
              {{QStringLiteral("platform"), QStringLiteral("binary_sensor")},
               {QStringLiteral("name"), QStringLiteral("Pozo %1").arg(w + 1)},
               {QStringLiteral("device_class"), QStringLiteral("running")},
               {QStringLiteral("state_topic"), c.state()},
               {QStringLiteral("value_template"),
                QStringLiteral("{{ 'ON' if value_json.regando[%1] else 'OFF' }}").arg(w)}});
}

void addSlots(Components& c) {
    for (int s = 0; s < 8; ++s) {
        // An empty slot reads as unknown, not as an error.
        const QString slot = QStringLiteral("value_json.cultivos[%1]").arg(s);
        // In the template the filter binds before the comparison, and the slot is looked up only
        // when the test holds. For s = 2, "cultivo3" reads cultivos[2] only if the list has more
        // than 2 entries.
        const QString has = QStringLiteral("value_json.cultivos | length > %1").arg(s);
        c.add(QStringLiteral("cultivo%1").arg(s + 1),
              {{QStringLiteral("platform"), QStringLiteral("sensor")},
               {QStringLiteral("name"), QStringLiteral("Cultivo %1").arg(s + 1)},
               {QStringLiteral("state_topic"), c.state()},
               {QStringLiteral("value_template"),
                QStringLiteral("{{ %1.nombre if %2 else None }}").arg(slot, has)}});
        c.add(QStringLiteral("horas%1").arg(s + 1),
              {{QStringLiteral("platform"), QStringLiteral("sensor")},
               {QStringLiteral("name"), QStringLiteral("Horas %1").arg(s + 1)},
               {QStringLiteral("unit_of_measurement"), QStringLiteral("h")},
               {QStringLiteral("state_topic"), c.state()},
               {QStringLiteral("value_template"),
                QStringLiteral("{{ %1.horas if %2 else None }}").arg(slot, has)}});
    }
}

void addRun(Components& c) {
    // An enum sensor takes only values from its options, so these four words must match what the
    // state JSON gives under "riego", letter for letter.
    c.add(QStringLiteral("riego"),
          {{QStringLiteral("platform"), QStringLiteral("sensor")},
           {QStringLiteral("name"), QStringLiteral("Riego")},
           {QStringLiteral("device_class"), QStringLiteral("enum")},
           {QStringLiteral("options"),
            QJsonArray{QStringLiteral("listo"), QStringLiteral("en curso"),
                       QStringLiteral("terminado"), QStringLiteral("detenido")}},
           {QStringLiteral("state_topic"), c.state()},
           {QStringLiteral("value_template"), QStringLiteral("{{ value_json.riego }}")}});
}

void addButtons(Components& c, const QString& id) {
    const QString orders = QString::fromUtf8(topic(id, "orden"));
    const std::pair<const char*, const char*> buttons[] = {{"inicio", "Iniciar riego"},
                                                           {"detener", "Detener"}};
    // One word is both the entity's key and the payload sent, so changing it changes the order the
    // station receives. QoS 1 delivers at least once: the same press may arrive twice.
    for (const auto& [order, name] : buttons)
        c.add(QString::fromLatin1(order),
              {{QStringLiteral("platform"), QStringLiteral("button")},
               {QStringLiteral("name"), QString::fromUtf8(name)},
               {QStringLiteral("command_topic"), orders},
               {QStringLiteral("payload_press"), QString::fromLatin1(order)},
               {QStringLiteral("qos"), 1}});
}

}  // namespace

// Four wells, two sensors for each of eight slots, the run and two buttons make 23 components. The
// order of the add calls does not matter, since a QJsonObject keeps its keys sorted.
QByteArray discoveryConfig(const QString& id) {
    Components components(id);
    addWells(components);
    addSlots(components);
    addRun(components);
    addButtons(components, id);
    // Availability and QoS stand at the top level, so they hold for the whole device and the add
    // functions need not repeat the availability topic.
    const QJsonObject config{
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{components.unique()}},
                     {QStringLiteral("name"), QStringLiteral("Sarvelo %1").arg(id)},
                     {QStringLiteral("manufacturer"), QStringLiteral("Sarvelo")},
                     {QStringLiteral("model"), QStringLiteral("Tormelo")}}},
        {QStringLiteral("origin"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("Tormelo")}}},
        {QStringLiteral("availability_topic"), QString::fromUtf8(topic(id, "disponible"))},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("components"), components.all()},
        {QStringLiteral("qos"), 1},
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

}  // namespace mqtt
