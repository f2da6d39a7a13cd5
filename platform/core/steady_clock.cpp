// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/steady_clock.h"

#include <chrono>

namespace platform {

// Whole milliseconds since the steady clock's own epoch; only the difference between two readings
// means anything.
qint64 steadyMilliseconds() {
    using namespace std::chrono;
    return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
