// SPDX-License-Identifier: GPL-3.0-or-later
// The crop pictures compiled into the station, found by their exact keys.

#include "data/pictures/picture_list.h"

#include <QFile>
#include <QImageReader>
#include <QtTest>

// Checks the compiled-in crop pictures from both sides: each key must lead to a resource path, a
// real JPEG and a pixmap of the tabled size, and the resource folder must hold nothing else. The
// table feeds picture() one row per key and is also compared with the station's own key list, so
// adding, dropping or reordering a key there means changing the table too. The last two tests
// cover keys that must find nothing and files that no key names.
class TestCropPictures : public QObject {
    Q_OBJECT

  private slots:
    void picture_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size");
        const QList<QPair<const char*, QSize>> table = {
            {"cafe", {101, 134}},      {"CHILE ROJO", {131, 131}}, {"CEBOLLA", {120, 81}},
            {"CHILE VERDE", {96, 79}}, {"durazno", {122, 122}},    {"fresa", {98, 74}},
            {"GUAYABA", {88, 90}},     {"LECHUGA", {134, 101}},    {"GENERAL", {122, 87}},
            {"limon", {74, 98}},       {"manzana", {85, 90}},      {"MELON", {134, 101}},
            {"naranja", {101, 103}},   {"PERA", {96, 106}},        {"piña", {73, 110}},
            {"PLATANO", {116, 98}},    {"TRIGO", {99, 75}},        {"uva", {70, 103}},
        };
        QStringList keys;
        for (const auto& [key, size] : table) {
            keys << QString::fromUtf8(key);
            QTest::newRow(key) << QString::fromUtf8(key) << size;
        }
        // The comparison includes order: the same keys in another sequence fail here.
        QCOMPARE(platform::cropPictureKeys(), keys);
    }
    void picture() {
        QFETCH(QString, key);
        QFETCH(QSize, size);
        const QString path = platform::cropPicturePath(key);
        QCOMPARE(path, QStringLiteral(":/cultivos/") + key + QStringLiteral(".jpg"));

        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // Eleven bytes reach just past the JFIF identifier: two for SOI, two for the APP0 marker,
        // two for the segment length, five for the identifier.
        const QByteArray head = file.read(11);
        QVERIFY(head.startsWith("\xFF\xD8\xFF\xE0"));  // SOI, then the JFIF APP0 segment
        // The explicit length keeps the closing NUL, which a plain C string conversion would drop.
        QCOMPARE(head.mid(6, 5), QByteArray("JFIF\0", 5));
        QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));

        const QPixmap picture = platform::cropPicture(key);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), size);
    }

    // Keys match exactly; a near miss gives no picture rather than another one.
    void unknownKeys() {
        for (const char* key : {"CAFE", "Manzana", "PINA", "chile rojo", "", "../cultivos/uva"}) {
            QVERIFY2(platform::cropPicture(QString::fromUtf8(key)).isNull(), key);
        }
    }

    // Nothing is in the resources beyond the eighteen listed pictures.
    void onlyTheListedPictures() {
        QStringList expected;
        for (const QString& key : platform::cropPictureKeys()) {
            expected << key + QStringLiteral(".jpg");
        }
        QStringList present = QDir(QStringLiteral(":/cultivos")).entryList(QDir::Files);
        // Key order and directory order differ, so both sides are sorted before comparing.
        expected.sort();
        present.sort();
        QCOMPARE(present, expected);
    }
};

QTEST_MAIN(TestCropPictures)
#include "test_crop_pictures.moc"
