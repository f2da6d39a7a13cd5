/*
 * Converts text to numbers and trims or upper-cases it; what does not convert gives an empty
 * optional.
 */
#include "conversions.h"

#include <cmath>

namespace platform {

bool isNumeric(const QString& text) {
    return toNumber(text).has_value();
}

std::optional<double> toNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<std::int16_t> toInt16(double value) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(value);
    // Negated so that NaN, which fails both comparisons, is refused before the cast.
    if (!(r >= -32768.0 && r <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<std::int16_t> textToInt16(const QString& text) {
    const auto v = toNumber(text);
    return v ? toInt16(*v) : std::nullopt;
}

double floorNumber(double value) {
    return std::floor(value);
}

// Strips U+0020 only; tabs and line breaks stay, unlike in toNumber.
QString trimSpaces(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

QString upperCase(const QString& text) {
    return text.toUpper();
}

}  // namespace platform
