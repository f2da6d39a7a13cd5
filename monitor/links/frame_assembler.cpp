// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/links/frame_assembler.h"

#include "messages/status_messages.h"

// Chooses the step for one read from its last character and the frame's total length without the
// closing "@".
FrameAssembler::Step FrameAssembler::next(qsizetype gathered, const QString& chunk) {
    const bool ends = chunk.endsWith(messages::kFrameEnd);
    if (skipping_) {
        if (ends)
            skipping_ = false;
        return Step::Skip;
    }
    const qsizetype length = gathered + chunk.size() - (ends ? 1 : 0);
    if (length > kLongestFrame) {
        // An overlong read that itself ends with "@" leaves nothing to skip.
        skipping_ = !ends;
        return Step::Drop;
    }
    return ends ? Step::Show : Step::Gather;
}
