// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/countdown.h"

#include "platform/core/conversions.h"

namespace rules {

// Works out one tick: "5" shows 4, "1" shows 0, and the tick after that finishes the slot.
CountdownStep countdownStep(const QString& caption) {
    const auto hours = platform::textToInt16(caption);
    if (hours && *hours >= 1)
        return {false, static_cast<std::int16_t>(*hours - 1)};
    return {true, 0};
}

}  // namespace rules
