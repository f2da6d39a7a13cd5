// SPDX-License-Identifier: GPL-3.0-or-later
// What the web console shows of the station, as the station window gives it
// and as the page and /api/estado read it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace web {

struct CropSlot {
    QString nombre;
    std::optional<int> horas;  // none before the confirmation gives it hours
    bool terminado = false;
};
struct StationState {
    std::array<bool, 4> pozos{};  // the wells assigned, as the window shows them
    QList<CropSlot> cultivos;
    QString riego = QStringLiteral("listo");  // "listo", "en curso", "terminado", "detenido"
    QString hora;                             // HH:MM:SS
    // Whether well w is watering now: assigned, and the run on.
    bool regando(size_t w) const;
    bool operator==(const StationState& other) const;
};
// {"version": 1, "pozos": [...], "regando": [...], "cultivos": [...], "riego": ..., "hora": ...}
QJsonObject stateObject(const StationState& state);
QByteArray stateJson(const StationState& state);
// A command's answer: whether it ran or waits for a box, and the state after it.
QByteArray commandJson(bool waits, const StationState& state);

}  // namespace web
