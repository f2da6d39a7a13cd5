// SPDX-License-Identifier: GPL-3.0-or-later
// Number handling of typed and displayed texts.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// The number in the text, or nothing. A text reads as a number with optional
// surrounding spaces, sign, digits with a decimal point either as "." or as
// the user's locale separator, optional exponent; empty text is no number.
std::optional<double> toNumber(const QString& text);

// To the nearest whole number, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4); nothing outside -32768..32767.
std::optional<std::int16_t> toInt16(double value);
// The text read as a number, then rounded as above.
std::optional<std::int16_t> textToInt16(const QString& text);

// Spaces (only U+0020) off both ends.
QString trimSpaces(const QString& text);

}  // namespace platform
