// SPDX-License-Identifier: GPL-3.0-or-later
// What the station does with its web console options before any window:
// the web module loaded, the key made or read, --web-address and
// --web-new-key answered.
#pragma once

#include "station/options.h"

#include <optional>

namespace web {

// Fills settings->webKey when the web console is on. Returns the exit code
// when the program ends here: after --web-address or --web-new-key (0), or on
// a refusal (1; 2 for a missing --web-port, or 0 with --web-address), said on standard error and,
// for a missing web module when the window would open, in a box as well.
std::optional<int> startUp(platform::StationSettings* settings, int& argc, char** argv);

}  // namespace web
