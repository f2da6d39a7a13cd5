// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/state.h"

namespace web {

namespace {

QByteArray jsonString(const QString& text) {
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

}  // namespace

bool StationState::operator==(const StationState& other) const {
    if (pozos != other.pozos || riego != other.riego || hora != other.hora ||
        cultivos.size() != other.cultivos.size())
        return false;
    for (qsizetype i = 0; i < cultivos.size(); ++i) {
        const CropSlot& a = cultivos[i];
        const CropSlot& b = other.cultivos[i];
        if (a.nombre != b.nombre || a.horas != b.horas || a.terminado != b.terminado)
            return false;
    }
    return true;
}

// Written by hand: the fields in the documented order.
QByteArray stateJson(const StationState& state) {
    QByteArray out = "{\"version\": 1, \"pozos\": [";
    for (size_t i = 0; i < state.pozos.size(); ++i)
        out += QByteArray(i ? ", " : "") + (state.pozos[i] ? "true" : "false");
    out += "], \"cultivos\": [";
    for (qsizetype i = 0; i < state.cultivos.size(); ++i) {
        const CropSlot& slot = state.cultivos[i];
        out += QByteArray(i ? ", " : "") + "{\"nombre\": " + jsonString(slot.nombre) +
               ", \"horas\": " + (slot.horas ? QByteArray::number(*slot.horas) : "null") +
               ", \"terminado\": " + (slot.terminado ? "true" : "false") + "}";
    }
    out +=
        "], \"riego\": " + jsonString(state.riego) + ", \"hora\": " + jsonString(state.hora) + "}";
    return out;
}

}  // namespace web
