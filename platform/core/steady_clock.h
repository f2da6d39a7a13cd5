// SPDX-License-Identifier: GPL-3.0-or-later
// The time the links count their limits in: milliseconds of a clock that
// never jumps when the system's time is set.
#pragma once

#include <QtGlobal>

namespace platform {

qint64 steadyMilliseconds();

}  // namespace platform
