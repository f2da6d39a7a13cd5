// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's QR code read back module by module, as a phone's camera
// would: the same modules as the picture, a quiet zone of four light modules,
// and on a terminal every module in an explicit black or white.
#include "station/web/qr.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

using Grid = std::vector<std::vector<bool>>;  // true: dark

const QString kAddress =
    QStringLiteral("http://192.168.1.10:8080/#5c0f9a31d2e84b7c6f10a2b3c4d5e6f7");

// The picture's modules, one pixel each.
Grid pictureModules(const QString& text) {
    const QImage image = web::qrImage(text, 1);
    Grid grid(size_t(image.height()), std::vector<bool>(size_t(image.width())));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            grid[size_t(y)][size_t(x)] = qGray(image.pixel(x, y)) < 128;
    return grid;
}

// Two rows of modules a line; the colour codes give each half's colour. A
// character drawn with a colour not set on its line fails the read.
Grid readTerminal(const QString& out, bool ansi, QSet<QString>* colours) {
    Grid grid;
    static const QRegularExpression code(QStringLiteral("^\\x1b\\[([0-9;]*)m"));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::vector<bool> top, bottom;
        int fg = -1, bg = -1;
        for (qsizetype i = 0; i < line.size();) {
            const QRegularExpressionMatch m = code.match(QStringView(line).mid(i));
            if (m.hasMatch()) {
                for (const QString& n : m.captured(1).split(QLatin1Char(';'))) {
                    const int v = n.toInt();
                    if (v == 0)
                        fg = bg = -1;
                    else if (v < 40 || (v >= 90 && v < 100))
                        fg = v;
                    else
                        bg = v;
                }
                i += m.capturedLength();
                continue;
            }
            const QChar c = line[i++];
            if (ansi) {
                if (c != QChar(0x2580) || fg < 0 || bg < 0)
                    return {};
                colours->insert(QStringLiteral("%1;%2").arg(fg).arg(bg));
                top.push_back(fg == 30);
                bottom.push_back(bg == 40);
            } else {
                top.push_back(c == QChar(0x2588) || c == QChar(0x2580));
                bottom.push_back(c == QChar(0x2588) || c == QChar(0x2584));
            }
        }
        grid.push_back(top);
        grid.push_back(bottom);
    }
    return grid;
}

}  // namespace

class TestQr : public QObject {
    Q_OBJECT
  private slots:
    void terminalShowsThePicturesModules_data();
    void terminalShowsThePicturesModules();
};

void TestQr::terminalShowsThePicturesModules_data() {
    QTest::addColumn<bool>("ansi");
    QTest::newRow("terminal") << true;
    QTest::newRow("file or pipe") << false;
}

void TestQr::terminalShowsThePicturesModules() {
    QFETCH(bool, ansi);
    const Grid picture = pictureModules(kAddress);
    QVERIFY(!picture.empty());
    const size_t side = picture.size();
    QSet<QString> colours;
    const QString out = web::qrTerminalText(kAddress, ansi);
    Grid read = readTerminal(out, ansi, &colours);
    QVERIFY2(!read.empty(), "a character without both colours set on its line");
    // An odd side leaves a last half line of quiet zone.
    QCOMPARE(read.size(), side + side % 2);
    if (side % 2) {
        QVERIFY(std::none_of(read.back().begin(), read.back().end(), [](bool d) { return d; }));
        read.pop_back();
    }
    QCOMPARE(read, picture);
    // Four light modules all round, then the code's dark corners.
    for (size_t i = 0; i < side; ++i)
        for (size_t q = 0; q < 4; ++q)
            QVERIFY(!picture[q][i] && !picture[side - 1 - q][i] && !picture[i][q] &&
                    !picture[i][side - 1 - q]);
    QVERIFY(picture[4][4] && picture[4][side - 5] && picture[side - 5][4]);
    if (ansi) {
        // Black and white both drawn, by code; the terminal is left as it was.
        QVERIFY2(colours.contains("97;107") && colours.contains("30;40"), qPrintable(out));
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY(line.endsWith(QStringLiteral("\x1b[0m")));
    } else {
        QVERIFY(!out.contains(QChar(0x1b)));
    }
}

QTEST_GUILESS_MAIN(TestQr)
#include "test_qr.moc"
