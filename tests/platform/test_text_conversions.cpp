// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows-1252 codec and the number conversions of typed texts.
#include "platform/core/conversions.h"
#include "platform/core/cp1252_codec.h"

#include <QtTest>

#include <cmath>
#include <optional>

// Runs the Windows-1252 decoder and encoder and the text-to-number functions against tables of
// inputs and expected results. Qt Test calls the private slots in turn; a slot ending in _data
// fills a table, and the slot of the same name then runs once per row, fetching its columns by
// name. Whole numbers are reached by two routes, textToInt16 directly and toNumber followed by
// toInt16, and both must agree. The locale rows change the default QLocale of the whole process,
// so it is set back to C after each run.
class TestTextConversions : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this after each test function and after each row of a table. Without it the
    // decimal comma of es_ES or de_DE, set in localeAndCForms, would stay in force for whatever
    // runs next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void everyByteSurvivesARoundTrip();
    void codePage_data();
    void codePage();
    void unencodableBecomesQuestionMark_data();
    void unencodableBecomesQuestionMark();

    void toInt16_data();
    void toInt16();
    void localeAndCForms_data();
    void localeAndCForms();
    void trimAndUpperCase();
};

void TestTextConversions::everyByteSurvivesARoundTrip() {
    QByteArray all;
    // The counter is an int because an 8-bit one would wrap before it reached 256 and the loop
    // would not end.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = platform::decodeCp1252(all);
    QCOMPARE(text.size(), 256);
    // Decoding must lose nothing, so this also covers the five bytes to which the code page gives
    // no character.
    QCOMPARE(platform::encodeCp1252(text), all);
    // One character per byte and no two bytes alike.
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
}

void TestTextConversions::codePage_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");
    // Between 0x80 and 0x9F the byte and the code point differ, so these rows catch a codec that
    // merely copies values as Latin-1 would.
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // From 0xA0 up the byte and the code point are the same number.
    QTest::newRow("N tilde") << 0xD1 << 0x00D1;
    QTest::newRow("n tilde") << 0xF1 << 0x00F1;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("Z caron") << 0x8E << 0x017D;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    // Windows-1252 leaves these five bytes unassigned. They are expected to become the control
    // character of the same value, 0x81 to U+0081, and to come back as the same byte.
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QTest::addRow("undefined %02X", undefined) << undefined << undefined;
    QTest::newRow("NUL") << 0x00 << 0x0000;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
}

void TestTextConversions::codePage() {
    QFETCH(int, byte);
    QFETCH(int, codePoint);
    // The count-and-character constructor gives one byte even for 0x00, where a C string would end
    // at once and leave an empty array.
    const QByteArray bytes(1, char(byte));
    QCOMPARE(platform::decodeCp1252(bytes), QString(QChar(char16_t(codePoint))));
    QCOMPARE(platform::encodeCp1252(QString(QChar(char16_t(codePoint)))), bytes);
}

void TestTextConversions::unencodableBecomesQuestionMark_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Greek") << QStringLiteral("A\u03A9B") << QByteArray("A?B");
    // U+0080 must not pass as byte 0x80, because that byte is the euro sign and would decode to
    // another character.
    QTest::newRow("C1 control not in the page") << QStringLiteral("\u0080") << QByteArray("?");
    // These four UTF-8 bytes form one character outside the 16-bit range, which a QString holds as
    // two surrogates. The encoder has to take the pair together: one question mark, not two.
    QTest::newRow("emoji is one character")
        << QString::fromUtf8("x\xF0\x9F\x8C\xB1y") << QByteArray("x?y");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
}

void TestTextConversions::unencodableBecomesQuestionMark() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(platform::encodeCp1252(text), bytes);
}

void TestTextConversions::toInt16_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<int>("whole");

    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding halves away from
    // zero would give 3 and 4.
    QTest::newRow("2.5 to even 2") << "2.5" << true << 2;
    QTest::newRow("3.5 to even 4") << "3.5" << true << 4;
    QTest::newRow("7.5 to even 8") << "7.5" << true << 8;
    QTest::newRow("6.5 to even 6") << "6.5" << true << 6;
    QTest::newRow("-2.5 to even -2") << "-2.5" << true << -2;
    QTest::newRow("-3.5 to even -4") << "-3.5" << true << -4;
    QTest::newRow("2.6 up") << "2.6" << true << 3;
    QTest::newRow("-2.4 toward zero") << "-2.4" << true << -2;
    QTest::newRow("32767.4") << "32767.4" << true << 32767;
    // The range is judged after rounding. 32767.5 lies between 32767 and 32768 and goes to the
    // even 32768, which does not fit; -32768.5 goes to the even -32768, which does.
    QTest::newRow("32767.5 rounds out of range") << "32767.5" << false << 0;
    QTest::newRow("32768") << "32768" << false << 0;
    QTest::newRow("-32768.5 rounds to even -32768") << "-32768.5" << true << -32768;
    QTest::newRow("-32768.6") << "-32768.6" << false << 0;
    QTest::newRow("spaces around") << " 5 " << true << 5;
    QTest::newRow("plus sign") << "+12" << true << 12;
    QTest::newRow("exponent") << "1.5e2" << true << 150;
    // Accepted as a number, then a tie between 0 and 1 that goes to the even 0.
    QTest::newRow("point first") << ".5" << true << 0;
    QTest::newRow("point last") << "5." << true << 5;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("spaces only") << "   " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("digits then letters") << "12abc" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("point only") << "." << false << 0;
    QTest::newRow("space inside") << "1 2" << false << 0;
    QTest::newRow("exponent without digits") << "1e" << false << 0;
    QTest::newRow("too large for a double") << "1e999" << false << 0;
    QTest::newRow("comma in the C locale") << "2,5" << false << 0;
    QTest::newRow("tab is not a space") << "\t5" << false << 0;
}

// The numeric test, the text to number and the rounding agree on every case.
void TestTextConversions::toInt16() {
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(int, whole);
    const std::optional<std::int16_t> got = platform::textToInt16(text);
    QCOMPARE(got.has_value(), converts);
    if (converts) {
        QCOMPARE(int(*got), whole);
        // A text with a 16-bit value must also count as numeric. The reverse is not asked, since a
        // number may be out of range.
        QVERIFY(platform::toNumber(text).has_value());
    }
    // Runs for refused rows too. If 32768 reads as a number, toInt16 must come back empty as
    // textToInt16 did, because comparing optionals compares presence as well as value.
    if (const auto number = platform::toNumber(text))
        QCOMPARE(platform::toInt16(*number), got);
}

void TestTextConversions::localeAndCForms_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("number");
    QTest::newRow("es: comma") << "es_ES"
                               << "2,5" << true << 2.5;
    QTest::newRow("es: point still accepted") << "es_ES"
                                              << "2.5" << true << 2.5;
    // In Spanish the point groups thousands, yet the text is read as a plain decimal, so 2.500 is
    // 2.5 and neither 2500 nor 25.
    QTest::newRow("es: group separator is not 25") << "es_ES"
                                                   << "2.500" << true << 2.5;
    QTest::newRow("es: two separators") << "es_ES"
                                        << "1.000,5" << false << 0.0;
    // The comma groups digits in English. Dropping it would turn 2,5 into 25, so the text is
    // refused instead.
    QTest::newRow("en: comma refused, never 25") << "en_US"
                                                 << "2,5" << false << 0.0;
    QTest::newRow("de: comma and sign") << "de_DE"
                                        << "-3,25" << true << -3.25;
}

void TestTextConversions::localeAndCForms() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, number);
    // toNumber takes no locale argument; the default set here is how the row's locale reaches it.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(platform::toNumber(text).has_value(), numeric);
    if (numeric)
        QCOMPARE(*platform::toNumber(text), number);
}

void TestTextConversions::trimAndUpperCase() {
    // Only spaces are taken off. From the right the trimming stops at the tab, so the space in
    // front of the tab stays as well.
    QCOMPARE(platform::trimSpaces(QStringLiteral("  uva \t ")), QStringLiteral("uva \t"));
    QCOMPARE(platform::trimSpaces(QStringLiteral("   ")), QString());
    // What the search and the console's port text use as they are.
    QCOMPARE(QStringLiteral("piña limón café").toUpper(), QStringLiteral("PIÑA LIMÓN CAFÉ"));
    // Floor goes down, not toward zero: a cast to int would give -2 here.
    QCOMPARE(std::floor(-2.5), -3.0);
    QCOMPARE(std::floor(7.9), 7.0);
}

QTEST_APPLESS_MAIN(TestTextConversions)
#include "test_text_conversions.moc"
