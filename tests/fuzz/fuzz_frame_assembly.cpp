// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's frame gathering fed in random pieces: a frame ends only with a
// read whose last character is "@", what is kept never outgrows what can be
// shown, and every frame shown reads into tokens.
#include "messages/status_messages.h"
#include "monitor/links/frame_assembler.h"
#include "platform/core/cp1252_codec.h"

#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameAssembler assembler;
    QString kept;
    size_t at = 0;
    while (at < size) {
        // Each piece: one length byte, then up to 255 bytes of line data; the
        // port hands over at most 1024 characters a read.
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const QString chunk = platform::decodeCp1252(
            QByteArray(reinterpret_cast<const char*>(data + at + 1), int(length)));
        at += length + 1;
        const bool wasSkipping = assembler.skipping();
        switch (assembler.next(kept.size(), chunk)) {
            case FrameAssembler::Step::Gather:
                if (chunk.endsWith(QLatin1Char('@')) || wasSkipping) {
                    std::abort();
                }
                kept += chunk;
                break;
            case FrameAssembler::Step::Show:
                if (!chunk.endsWith(QLatin1Char('@')) || wasSkipping) {
                    std::abort();
                }
                kept += chunk.left(chunk.size() - 1);
                messages::readTokens(kept, [](const messages::Token&) {});
                kept.clear();
                break;
            case FrameAssembler::Step::Drop:
                kept.clear();
                break;
            case FrameAssembler::Step::Skip:
                if (!wasSkipping) {
                    std::abort();
                }
                break;
        }
        if (kept.size() > FrameAssembler::kLongestFrame) {
            std::abort();
        }
    }
    return 0;
}
