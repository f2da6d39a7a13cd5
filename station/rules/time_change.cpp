// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/time_change.h"

#include "station/rules/selection.h"

#include "platform/core/conversions.h"

namespace rules {

// Turns the typed answers of a time change into a slot index and hours, and tests an index against
// its two ranges.
std::optional<int> slotIndex(const QString& typed) {
    const auto number = platform::toNumber(typed);
    if (!number)
        return std::nullopt;
    const float asSingle = static_cast<float>(*number) - 1.0f;
    // Typed 40000 leaves 39999, beyond 16 bits, so -1 comes back and both range checks refuse it.
    const auto index = platform::toInt16(static_cast<double>(asSingle));
    return index ? int(*index) : -1;
}

bool isCropSlot(int index) {
    return index >= 0 && index < kCropSlots;
}

bool isListedSlot(int index, int listed) {
    return index >= 0 && index < listed;
}

std::optional<std::int16_t> typedHours(const QString& typed) {
    return platform::textToInt16(typed);
}

}  // namespace rules
