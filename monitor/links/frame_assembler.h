// SPDX-License-Identifier: GPL-3.0-or-later
// Decides what one read of the serial line does to the frame being gathered.
// Only the last character of a read ends a frame; an "@" inside a read is text.
#pragma once

#include <QString>

class FrameAssembler {
  public:
    // The display counts positions in 16 bits: a longer frame cannot be shown.
    static constexpr qsizetype kLongestFrame = 32767;

    enum class Step {
        Gather,  // keep the whole read and wait for more
        Show,    // keep the read without its final "@"; the frame is complete
        Drop,    // the frame outgrew kLongestFrame: forget it
        Skip,    // more of a dropped frame: ignore it
    };

    // gathered: length of the frame text kept so far. An empty chunk keeps
    // nothing and changes nothing (the reader only passes reads that brought
    // characters).
    Step next(qsizetype gathered, const QString& chunk);

    // Until a read ends with "@", reads belong to a dropped frame.
    bool skipping() const { return skipping_; }
    // The line went away: whatever comes next starts a new frame.
    void reset() { skipping_ = false; }

  private:
    bool skipping_ = false;
};
