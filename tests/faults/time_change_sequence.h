// SPDX-License-Identifier: GPL-3.0-or-later
// The time changes that the killed station stores, one after another: change i
// gives slot i % 8 its next value. Each slot's values lie in a range of their
// own, so a value in the wrong crop or a torn one shows.
#pragma once

#include <QString>
#include <QStringList>

namespace time_changes {

// The crops in slot order, as the station lists them.
inline const QStringList& crops() {
    static const QStringList list{"MANZANA", "NARANJA", "UVA",   "FRESA",
                                  "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
    return list;
}

inline int slotOf(long long change) {
    return int(change % 8);
}

// 1000 k + 1 to 1000 k + 999 for slot k; two changes of a slot in a row differ.
inline int hoursOf(long long change) {
    return 1000 * slotOf(change) + 1 + int((change / 8) % 999);
}

// What the catalogue holds before the first change: in no slot's range.
inline int initialHours(int slot) {
    return 1000 * slot + 1000;
}

}  // namespace time_changes
