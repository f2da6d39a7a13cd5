// SPDX-License-Identifier: GPL-3.0-or-later
// One countdown tick of one crop slot. The slot's caption is the only store of
// its remaining hours, so the step is worked out from the caption alone.
#pragma once

#include <QString>

#include <cstdint>

namespace rules {

struct CountdownStep {
    bool finished = false;   // the slot takes its finished look; its caption stays
    std::int16_t shows = 0;  // otherwise the caption's next hours
};

// The caption is read as a number rounded half to even. At 1 or more the slot
// shows one hour less; at 0 or less it has finished. A caption that is no
// whole number in -32768..32767 (a crop the catalogue lacked, say) has nothing
// left to count down and counts as finished, so the session can still end.
CountdownStep countdownStep(const QString& caption);

}  // namespace rules
