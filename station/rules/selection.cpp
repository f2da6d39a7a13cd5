// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/selection.h"

#include <algorithm>

namespace rules {

// Decides whether a crop may be added and which entries a removal takes out. Nothing here changes
// the list or the caller's counter; the caller applies the result.
bool roomForAnotherCrop(std::int16_t counter) {
    return counter <= kCropSlots - 1;
}

int listedSlots(int entries) {
    return std::min(entries, kCropSlots);
}

Choice choice(std::int16_t counter, const QString& picked) {
    if (!roomForAnotherCrop(counter))
        return Choice::Refused;
    return picked.isEmpty() ? Choice::Nothing : Choice::Added;
}

Removal removal(const std::vector<bool>& selected, std::int16_t counter) {
    Removal out;
    out.counter = counter;
    if (selected.empty()) {
        out.refused = true;
        return out;
    }
    // With entries 1 and 3 of five selected and a counter of 5, rows becomes 3, 1 and the counter
    // 3.
    for (int i = static_cast<int>(selected.size()) - 1; i >= 0; --i) {
        if (selected[static_cast<std::size_t>(i)]) {
            out.rows.push_back(i);
            --out.counter;
        }
    }
    return out;
}

}  // namespace rules
