// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/state.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace web {

// Turns the station's state into the JSON of the web console and tells whether two states differ.
// Whether a well waters is derived here from its assignment and the run as a whole, so assigned
// wells 1 and 3 give [true,false,true,false] while riego is "en curso" and all false otherwise.
// One object builder serves both the bare state and a command's answer, so the two carry the same
// fields. A well index past 3 throws, from at().
bool StationState::regando(size_t w) const {
    return pozos.at(w) && riego == QLatin1String("en curso");
}

bool StationState::operator==(const StationState& other) const {
    if (pozos != other.pozos || riego != other.riego || hora != other.hora ||
        cultivos.size() != other.cultivos.size())
        return false;
    // The sizes were found equal above, so one index is in range for both lists; the same crops in
    // another order count as different.
    for (qsizetype i = 0; i < cultivos.size(); ++i) {
        const CropSlot& a = cultivos[i];
        const CropSlot& b = other.cultivos[i];
        if (a.nombre != b.nombre || a.horas != b.horas || a.terminado != b.terminado)
            return false;
    }
    return true;
}

QJsonObject stateObject(const StationState& state) {
    QJsonArray pozos;
    QJsonArray regando;
    for (size_t w = 0; w < state.pozos.size(); ++w) {
        pozos.append(state.pozos[w]);
        regando.append(state.regando(w));
    }
    QJsonArray cultivos;
    // A crop without hours keeps its "horas" key with the value null.
    for (const CropSlot& slot : state.cultivos)
        cultivos.append(QJsonObject{
            {QStringLiteral("nombre"), slot.nombre},
            {QStringLiteral("horas"), slot.horas ? QJsonValue(*slot.horas) : QJsonValue()},
            {QStringLiteral("terminado"), slot.terminado},
        });
    return QJsonObject{
        {QStringLiteral("version"), 1},         {QStringLiteral("pozos"), pozos},
        {QStringLiteral("regando"), regando},   {QStringLiteral("cultivos"), cultivos},
        {QStringLiteral("riego"), state.riego}, {QStringLiteral("hora"), state.hora},
    };
}

QByteArray stateJson(const StationState& state) {
    return QJsonDocument(stateObject(state)).toJson(QJsonDocument::Compact);
}

QByteArray commandJson(bool waits, const StationState& state) {
    const QJsonObject answer{
        {QStringLiteral("resultado"),
         waits ? QStringLiteral("en espera") : QStringLiteral("hecho")},
        {QStringLiteral("estado"), stateObject(state)},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

}  // namespace web
