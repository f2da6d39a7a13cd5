// SPDX-License-Identifier: GPL-3.0-or-later
// The time change during a run: its boxes in order, the slot and hours
// rounding, the catalogue update, and no countdown tick while a box is open.
#include "tests/support/station_fixture.h"

#include <QTest>

namespace {
const QString kAskSlot = QStringLiteral("I:¿Que tiempo desea modificar?|TIEMPO DE RIEGO");
const QString kAskHours =
    QStringLiteral("I:¿Cuntas horas desea que dure el riego?|TIEMPO DE RIEGO");
const QString kNotNumeric = QStringLiteral("M:El dato no es valido(solo numeros)|48|Advertencia");
const QString kOutOfRange =
    QStringLiteral("M:El numero se encuentra fuera del rango de riegos|48|VERIFICA EL NUMERO");
const QString kAlreadyOver =
    QStringLiteral("M:No se puede modificar el tiempo de riego por que ya concluyo |0|Sarvelo");
const QString kFatal = QStringLiteral("M:Error Fatal|0|Sarvelo");
const QStringList kFive{"MANZANA", "NARANJA", "UVA", "FRESA", "CAFE"};
const QStringList kFiveHours{"6", "5", "3", "2", "7"};

// Five crops running with the hours above, the start's frame read.
void startFive(StationFixture& f) {
    for (int i = 0; i < kFive.size(); ++i)
        f.setTiempo(kFive[i], kFiveHours[i].toInt());
    f.chooseAll(kFive);
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("MANZANA#NARANJA#UVA#FRESA#CAFE#Pozo 1#Pozo 2#Pozo 3#@"));
}

void change(StationFixture& f, const QStringList& answers) {
    for (const QString& a : answers)
        f.dialogs.answer(a);
    f.w().cmdModifica_Click();
}
}  // namespace

class TestTimeChange : public QObject {
    Q_OBJECT
  private slots:
    void boxesAndResult_data();
    void boxesAndResult();
    void finishedSlotIsRefusedBeforeHours_data();
    void finishedSlotIsRefusedBeforeHours();
    void changeReachesCatalogueAndRestart();
    void sameCropInTwoSlots();
    void cropMissingFromCatalogue();
    void refusedUpdateEndsProgram();
    void noTickWhileABoxIsOpen();
};

// answers typed into the boxes; the boxes shown in order; the slot changed
// (-1: none) with its new caption, which the catalogue then holds too.
void TestTimeChange::boxesAndResult_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("caption");
    const QStringList asked{kAskSlot, kAskHours};
    QTest::newRow("cancel the slot")
        << QStringList{} << QStringList{kAskSlot, kNotNumeric} << -1 << "";
    QTest::newRow("slot not numeric")
        << QStringList{"dos"} << QStringList{kAskSlot, kNotNumeric} << -1 << "";
    QTest::newRow("cancel the hours")
        << QStringList{"1"} << (asked + QStringList{kNotNumeric}) << -1 << "";
    QTest::newRow("cancel the hours, slot outside: range first")
        << QStringList{"9"} << (asked + QStringList{kOutOfRange}) << -1 << "";
    for (const char* slot : {"9", "6", "0", "-1", "40", "1e30"})
        QTest::newRow(qPrintable(QStringLiteral("slot %1 of five").arg(slot)))
            << QStringList{slot, "5"} << (asked + QStringList{kOutOfRange}) << -1 << "";
    for (const char* hours : {"40000", "-32769", "32767.5", "5 horas"})
        QTest::newRow(qPrintable(QStringLiteral("hours %1 refused").arg(hours)))
            << QStringList{"1", hours} << (asked + QStringList{kNotNumeric}) << -1 << "";
    QTest::newRow("slot 2.5 is the third") << QStringList{"2.5", "9"} << asked << 2 << "9";
    QTest::newRow("slot 1.5 is the first") << QStringList{"1.5", "9"} << asked << 0 << "9";
    // 1.50000001 is 1.5 in single precision (the first slot), a hair above it
    // in double (the second).
    QTest::newRow("slot 1.50000001 is the first")
        << QStringList{"1.50000001", "9"} << asked << 0 << "9";
    QTest::newRow("hours 7.5 become 8") << QStringList{"2", "7.5"} << asked << 1 << "8";
    QTest::newRow("hours 6.5 become 6") << QStringList{"2", "6.5"} << asked << 1 << "6";
    QTest::newRow("negative hours") << QStringList{"5", "-2"} << asked << 4 << "-2";
    QTest::newRow("spaces around") << QStringList{" 4 ", " 12 "} << asked << 3 << "12";
    QTest::newRow("largest") << QStringList{"3", "32767.4"} << asked << 2 << "32767";
}

void TestTimeChange::boxesAndResult() {
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(int, slot);
    QFETCH(QString, caption);
    StationFixture f;
    startFive(f);
    change(f, answers);
    QCOMPARE(boxTexts(f.dialogs), boxes);
    for (int i = 0; i < kFive.size(); ++i) {
        const QString expected = i == slot ? caption : kFiveHours[i];
        QCOMPARE(f.hours(i), expected);
        QCOMPARE(f.tiempo(kFive[i]), expected.toInt());
        QVERIFY(f.wateringLook(i));
    }
    QCOMPARE(f.controls(), kRunning);
    QVERIFY(f.endCodes.empty());
    QVERIFY(f.unreadBytes().isEmpty());
    if (caption == QLatin1String("-2")) {
        f.w().tmrTCult_Timer();
        QVERIFY(f.finishedLook(slot));
    }
}

// The finished slot shows 0 hours; the others keep 3 and run on.
void TestTimeChange::finishedSlotIsRefusedBeforeHours_data() {
    QTest::addColumn<QStringList>("crops");
    QTest::addColumn<int>("finished");
    const QStringList eight{"MANZANA", "NARANJA", "UVA",   "FRESA",
                            "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
    QTest::newRow("slot 1 of two") << QStringList{"UVA", "CAFE"} << 1;
    QTest::newRow("slot 1 of eight") << eight << 1;
    QTest::newRow("slot 8 of eight") << eight << 8;
}

void TestTimeChange::finishedSlotIsRefusedBeforeHours() {
    QFETCH(QStringList, crops);
    QFETCH(int, finished);
    StationFixture f;
    for (int i = 0; i < crops.size(); ++i)
        f.setTiempo(crops[i], i + 1 == finished ? 0 : 3);
    f.chooseAll(crops);
    f.confirmAndStart();
    f.w().tmrTCult_Timer();
    const int slot = finished - 1;
    QVERIFY(f.finishedLook(slot));
    change(f, {QString::number(finished), "5"});
    QCOMPARE(boxTexts(f.dialogs), (QStringList{kAskSlot, kAlreadyOver}));
    QCOMPARE(f.hours(slot), QStringLiteral("0"));
    QCOMPARE(f.tiempo(crops[slot]), 0);
    for (int i = 0; i < crops.size(); ++i)
        if (i != slot)
            QVERIFY(f.wateringLook(i));
}

// Slot 2 set to 5 while it shows 3: the next tick shows 4, the catalogue
// holds 5, and both a restart after a stop and a fresh window start it at 5.
void TestTimeChange::changeReachesCatalogueAndRestart() {
    StationFixture f;
    f.setTiempo("UVA", 2);
    f.setTiempo("FRESA", 4);
    f.chooseAll({"UVA", "FRESA"});
    f.confirmAndStart();
    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(1), QStringLiteral("3"));

    change(f, {"2", "5"});
    QCOMPARE(f.hours(1), QStringLiteral("5"));
    QCOMPARE(f.tiempo("FRESA"), 5);
    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(1), QStringLiteral("4"));

    // A second change in a row reaches the catalogue too.
    change(f, {"1", "9"});
    QCOMPARE(f.tiempo("UVA"), 9);
    QCOMPARE(f.tiempo("FRESA"), 5);

    f.w().cmdDetener_Click();
    f.confirmAndStart();
    QCOMPARE(f.hours(0), QStringLiteral("9"));
    QCOMPARE(f.hours(1), QStringLiteral("5"));

    QVERIFY(f.load());
    f.choose("FRESA");
    f.w().cmdListo_Click();
    QCOMPARE(f.hours(0), QStringLiteral("5"));
    QVERIFY(f.endCodes.empty());
}

void TestTimeChange::sameCropInTwoSlots() {
    StationFixture f;
    f.setTiempo("LIMON", 4);
    f.chooseAll({"LIMON", "UVA", "LIMON"});
    f.confirmAndStart();
    change(f, {"3", "10"});
    QCOMPARE(f.hours(0), QStringLiteral("4"));
    QCOMPARE(f.hours(2), QStringLiteral("10"));
    f.w().cmdDetener_Click();
    f.w().cmdListo_Click();
    QCOMPARE(f.hours(0), QStringLiteral("10"));
    QCOMPARE(f.hours(2), QStringLiteral("10"));
}

// The slot shows its new hours, then "Error Fatal"; the catalogue is unchanged.
void TestTimeChange::cropMissingFromCatalogue() {
    StationFixture f;
    f.chooseAll({"UVA", "LIMON"});
    f.confirmAndStart();
    QVERIFY(f.removeCrop("LIMON"));
    change(f, {"2", "5"});
    QCOMPARE(boxTexts(f.dialogs), (QStringList{kAskSlot, kAskHours, kFatal}));
    QCOMPARE(f.hours(1), QStringLiteral("5"));
    QCOMPARE(f.tiempo("LIMON"), -99999);  // still no record
    QCOMPARE(f.controls(), kRunning);
    QVERIFY(f.endCodes.empty());
}

// A catalogue that refuses the update shows its error and ends the program.
void TestTimeChange::refusedUpdateEndsProgram() {
    StationFixture f;
    f.setTiempo("UVA", 3);
    f.choose("UVA");
    f.confirmAndStart();
    QVERIFY(execOnCatalogue(f.catalogue.path(),
                            "CREATE TRIGGER refuse BEFORE UPDATE ON cultivo "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    change(f, {"1", "5"});
    const auto& boxes = f.dialogs.boxes();
    QCOMPARE(boxes.size(), size_t(3));
    QCOMPARE(boxes.back().style, 16);
    QVERIFY2(boxes.back().text.contains(f.catalogue.path()), qPrintable(boxes.back().text));
    QCOMPARE(f.endCodes, std::vector<int>{1});
    QCOMPARE(f.tiempo("UVA"), 3);
}

// A countdown tick that falls while any box of the change is open is not
// taken; the countdown goes on afterwards. The tick is a real timeout of the
// countdown timer, through the window's own wiring.
void TestTimeChange::noTickWhileABoxIsOpen() {
    StationFixture f;
    startFive(f);
    int ticksFired = 0;
    f.dialogs.whileOpen([&](const platform::ScriptedDialogs::Box&) {
        ++ticksFired;
        f.realCountdownTick();
    });
    change(f, {"2", "8"});  // two boxes
    change(f, {"9", "1"});  // two boxes and the range message
    QCOMPARE(ticksFired, 5);
    const QStringList afterChange{"6", "8", "3", "2", "7"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.hours(i), afterChange[i]);

    f.dialogs.whileOpen({});
    f.realCountdownTick();
    const QStringList afterTick{"5", "7", "2", "1", "6"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.hours(i), afterTick[i]);
}

QTEST_MAIN(TestTimeChange)
#include "test_time_change.moc"
