// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the sorted lists: the reader's collation, letter case aside,
// Spanish on a system that names no language.
#include "platform/widgets/reader_order.h"

#include <QComboBox>
#include <QListWidget>
#include <QtTest>

#include <algorithm>

// Two data-driven tests: one maps a system locale to the reader's locale, the other orders the
// same texts by a plain sort, a list box and a combo box and holds all three to one expected list.
// order() changes the process-wide default locale, so cleanup() puts the system's back.
class TestReaderOrder : public QObject {
    Q_OBJECT
  private slots:
    void readerLocale_data();
    void readerLocale();
    void order_data();
    void order();
    // QtTest calls this after each data row, failed ones included, so a row's locale does not
    // reach the next.
    void cleanup() { QLocale::setDefault(QLocale::system()); }
};

void TestReaderOrder::readerLocale_data() {
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("reader");
    QTest::newRow("C") << QLocale::c() << "es_ES";
    QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "es_ES";
    // A locale that names a language is kept whole: es_MX stays es_MX and is not turned into
    // es_ES.
    QTest::newRow("Spanish of Mexico") << QLocale(QStringLiteral("es_MX")) << "es_MX";
    QTest::newRow("English") << QLocale(QStringLiteral("en_US")) << "en_US";
    QTest::newRow("German") << QLocale(QStringLiteral("de_DE")) << "de_DE";
}

void TestReaderOrder::readerLocale() {
    QFETCH(QLocale, system);
    QFETCH(QString, reader);
    QCOMPARE(platform::readerLocale(system).name(), reader);
}

void TestReaderOrder::order_data() {
    QTest::addColumn<QString>("locale");  // the user's
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    const QStringList spanish{"apio", "ÁRBOL", "éLITE", "PINO", "PIÑA", "PIOJO", "ZANAHORIA"};
    const QStringList mixed{"apio", "ZANAHORIA", "PIÑA", "PINO", "PIOJO", "ÁRBOL", "éLITE"};
    // Starting from the exact opposite order shows that the result comes from the comparison and
    // not from the order of arrival.
    QStringList reversed = spanish;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("no language") << "C" << mixed << spanish;
    QTest::newRow("no language, reversed") << "C" << reversed << spanish;
    QTest::newRow("Spanish") << "es_ES" << mixed << spanish;
    QTest::newRow("Ñ is a letter after N")
        << "C" << QStringList{"OCA", "ÑAME", "NUEZ", "ñu", "NARANJA"}
        << QStringList{"NARANJA", "NUEZ", "ÑAME", "ñu", "OCA"};
    // English readers take Ñ for N.
    QTest::newRow("English") << "en_US" << QStringList{"OCA", "ÑAME", "NUEZ", "NARANJA"}
                             << QStringList{"ÑAME", "NARANJA", "NUEZ", "OCA"};
    // Texts apart only in case stand the same way whatever came first.
    QTest::newRow("case only") << "C" << QStringList{"uva", "FRESA", "Uva", "UVA"}
                               << QStringList{"FRESA", "UVA", "Uva", "uva"};
    QTest::newRow("case only, reversed") << "C" << QStringList{"UVA", "Uva", "uva", "FRESA"}
                                         << QStringList{"FRESA", "UVA", "Uva", "uva"};
    // Equal texts are both kept: two UVA go in and two come out.
    QTest::newRow("same twice") << "C" << QStringList{"UVA", "CAFE", "UVA"}
                                << QStringList{"CAFE", "UVA", "UVA"};
    QTest::newRow("empty text first")
        << "C" << QStringList{"UVA", "", "apio"} << QStringList{"", "apio", "UVA"};
    QTest::newRow("fixed crops") << "C" << QStringList{"MANZANA", "NARANJA", "UVA",   "FRESA",
                                                       "PIÑA",    "DURAZNO", "LIMON", "CAFE"}
                                 << QStringList{"CAFE",    "DURAZNO", "FRESA", "LIMON",
                                                "MANZANA", "NARANJA", "PIÑA",  "UVA"};
}

// The same order from the comparison, a sorted list box and a combo box,
// each filled one entry at a time as the windows fill them.
void TestReaderOrder::order() {
    QFETCH(QString, locale);
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    // The calls below take no locale, so the row's one has to be the default before the first
    // comparison.
    QLocale::setDefault(QLocale(locale));

    QStringList sorted = given;
    // A stable sort leaves ties as given. Were uva and UVA a tie, the two "case only" rows would
    // end in different orders.
    std::stable_sort(sorted.begin(), sorted.end(), platform::readsBefore);
    QCOMPARE(sorted, expected);

    QListWidget list;
    list.setSortingEnabled(true);
    QComboBox combo;
    // Each text has to find its place among those already there, so a wrong insertion shows even
    // where a final sort would hide it.
    for (const QString& text : given) {
        platform::addSorted(list, text);
        platform::addSorted(combo, text);
    }
    QStringList inList;
    QStringList inCombo;
    for (int i = 0; i < list.count(); ++i)
        inList << list.item(i)->text();
    for (int i = 0; i < combo.count(); ++i)
        inCombo << combo.itemText(i);
    QCOMPARE(inList, expected);
    QCOMPARE(inCombo, expected);
}

// Widgets need a QApplication, which this macro creates when QtWidgets is in use.
QTEST_MAIN(TestReaderOrder)
#include "test_reader_order.moc"
