// SPDX-License-Identifier: GPL-3.0-or-later
// Number handling of typed and displayed texts.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// A text that reads as a number: optional surrounding spaces, sign, digits with
// a decimal point either as "." or as the user's locale separator, optional
// exponent. Empty text is not numeric.
bool isNumeric(const QString& text);

// The number in the text (both "2.5" and the locale form accepted), or nothing.
std::optional<double> toNumber(const QString& text);

// To the nearest whole number, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4); nothing outside -32768..32767.
std::optional<std::int16_t> toInt16(double value);
// The text read as a number, then rounded as above.
std::optional<std::int16_t> textToInt16(const QString& text);

double floorNumber(double value);

// Spaces (only U+0020) off both ends.
QString trimSpaces(const QString& text);
// Upper case for every letter, Ñ and accented letters included.
QString upperCase(const QString& text);

}  // namespace platform
