// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/conversions.h"

#include <QLocale>

#include <cmath>

namespace platform {

namespace {

// Reads a typed number and writes it in the C form: the locale's decimal
// separator becomes ".". Group separators are refused, so that "2.5" never
// reads as 25 under a locale that groups with ".".
class CFormReader {
  public:
    explicit CFormReader(const QString& text) : body_(trimSpaces(text)) {
        const QString localePoint = QLocale().decimalPoint();
        point_ = localePoint.size() == 1 ? localePoint[0] : QChar(u'.');
    }

    bool read(QByteArray* out) {
        out_ = out;
        out_->clear();
        sign();
        int digits = run();
        if (at(u'.') || at(point_)) {
            take('.');
            digits += run();
        }
        if (digits == 0)
            return false;
        if (at(u'e') || at(u'E')) {
            take('e');
            sign();
            if (run() == 0)
                return false;
        }
        return i_ == body_.size();
    }

  private:
    bool at(QChar c) const { return i_ < body_.size() && body_[i_] == c; }
    void take(char c) {
        out_->append(c);
        ++i_;
    }
    void sign() {
        if (at(u'+') || at(u'-'))
            take(char(body_[i_].unicode()));
    }
    int run() {
        int count = 0;
        while (i_ < body_.size() && body_[i_] >= u'0' && body_[i_] <= u'9') {
            take(char(body_[i_].unicode()));
            ++count;
        }
        return count;
    }

    const QString body_;
    QChar point_;
    qsizetype i_ = 0;
    QByteArray* out_ = nullptr;
};

}  // namespace

std::optional<double> toNumber(const QString& text) {
    QByteArray cForm;
    if (!CFormReader(text).read(&cForm))
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(QLatin1String(cForm), &ok);
    // A number too large for a double cannot be used as one.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int16_t> toInt16(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // Computed here rather than through the floating-point rounding mode,
    // which other code could have changed.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole < -32768.0 || whole > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(whole);
}

std::optional<std::int16_t> textToInt16(const QString& text) {
    const auto number = toNumber(text);
    return number ? toInt16(*number) : std::nullopt;
}

QString trimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace platform
