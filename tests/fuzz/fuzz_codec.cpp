// SPDX-License-Identifier: GPL-3.0-or-later
// Every byte survives decode then encode, and any text, lone surrogates
// included, encodes to at most one byte per character.
#include "platform/core/cp1252_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = platform::decodeCp1252(bytes);
    if (text.size() != bytes.size() || platform::encodeCp1252(text) != bytes) {
        std::abort();
    }
    // The same bytes read as UTF-16 give arbitrary text, lone surrogates included.
    const QString wide(reinterpret_cast<const QChar*>(data), int(size / 2));
    const QByteArray out = platform::encodeCp1252(wide);
    if (out.size() > wide.size()) {
        std::abort();
    }
    if (platform::decodeCp1252(out).size() != out.size()) {
        std::abort();
    }
    return 0;
}
