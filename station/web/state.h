// SPDX-License-Identifier: GPL-3.0-or-later
// What the web console shows of the station, as the station window gives it
// and as the page and /api/estado read it.
#pragma once

#include <QByteArray>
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
    std::array<bool, 4> pozos{};
    QList<CropSlot> cultivos;
    QString riego = QStringLiteral("listo");  // "listo", "en curso", "terminado", "detenido"
    QString hora;                             // HH:MM:SS
    bool operator==(const StationState& other) const;
};
// {"version": 1, "pozos": [...], "cultivos": [...], "riego": ..., "hora": ...}
QByteArray stateJson(const StationState& state);

}  // namespace web
