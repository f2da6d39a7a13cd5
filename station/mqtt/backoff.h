// SPDX-License-Identifier: GPL-3.0-or-later
// The wait before each new attempt to reach the broker: 1 s, doubling, never
// more than a minute, back to 1 s once connected.
#pragma once

#include <algorithm>
#include <chrono>

namespace mqtt {

class Backoff {
  public:
    std::chrono::milliseconds next() {
        const auto wait = current_;
        current_ = std::min(current_ * 2, kLongest);
        return wait;
    }
    void reset() { current_ = kFirst; }

    static constexpr std::chrono::milliseconds kFirst{1000};
    static constexpr std::chrono::milliseconds kLongest{60000};

  private:
    std::chrono::milliseconds current_ = kFirst;
};

}  // namespace mqtt
