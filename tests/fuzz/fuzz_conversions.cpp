// SPDX-License-Identifier: GPL-3.0-or-later
// Typed numbers: the conversions agree, and a whole number is always in the
// 16-bit range.
#include "platform/core/conversions.h"
#include "platform/core/cp1252_codec.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        platform::decodeCp1252(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    const auto number = platform::toNumber(text);
    if (number) {
        const auto whole = platform::toInt16(*number);
        if (whole && std::fabs(double(*whole) - *number) > 0.5) {
            std::abort();
        }
        if (whole != platform::textToInt16(text)) {
            std::abort();
        }
    }
    const QString trimmed = platform::trimSpaces(text);
    if (trimmed.startsWith(QLatin1Char(' ')) || trimmed.endsWith(QLatin1Char(' '))) {
        std::abort();
    }
    return 0;
}
