// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/wells.h"

namespace rules {

// Maps a crop count to well flags: 5 crops set wells 0 to 2, as 5 > 4 but not 5 > 6.
std::optional<std::array<bool, kWells>> wellsForCrops(int crops) {
    if (crops <= 0)
        return std::nullopt;
    std::array<bool, kWells> on{};
    for (int w = 0; w < kWells; ++w)
        on[static_cast<std::size_t>(w)] = crops > 2 * w;
    return on;
}

}  // namespace rules
