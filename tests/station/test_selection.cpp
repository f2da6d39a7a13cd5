// SPDX-License-Identifier: GPL-3.0-or-later
// Crop selection at the station window: choice, typing refused, search,
// removal and the confirmation, on a real catalogue and serial line.
#include "tests/support/station_fixture.h"

#include <QTest>

namespace {
const QString kNoLand = QStringLiteral("M:Ya no hay terreno para sembrar|16|Sarvelo");
const QString kNoSuchCrop = QStringLiteral("M:No existe ese tipo de cultivo|0|Sarvelo");
const QString kNotRegistered = QStringLiteral("M:Ese cultivo no se tiene registrado|0|Sarvelo");
const QStringList kEight{"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"};
}  // namespace

class TestSelection : public QObject {
    Q_OBJECT
  private slots:
    void loadsSelecting();
    void failingCatalogueEndsProgram();
    void ninthCropIsRefused();
    void searchNormalises_data();
    void searchNormalises();
    void searchOfUnknownNameAddsNothing();
    void choiceLeavesSearchTimeAlone();
    void typingIntoComboBeeps();
    void removalMovesLaterEntriesUp();
    void removalWithoutSelectionOrOnEmptyList();
    void confirmationOfEmptyList();
    void confirmationReportsEachMissingCrop();
    void sameCropTwiceTakesTwoSlots();
};

void TestSelection::loadsSelecting() {
    StationFixture f;
    QVERIFY(f.loaded);
    QCOMPARE(f.controls(), kSelecting);
    QCOMPARE(f.w().numCultivos, 0);
    QCOMPARE(f.w().tmrTCult->timerType(), Qt::PreciseTimer);
    QCOMPARE(f.w().tmrTCult->interval(), 3000);
    // Nothing picked yet: a click adds nothing and counts nothing.
    f.w().cboCultivos_Click();
    QVERIFY(f.list().isEmpty());
    QCOMPARE(f.w().numCultivos, 0);
}

// A catalogue that fails underneath (not a crop it lacks) shows its error and
// ends the program, from the search and from the confirmation alike.
void TestSelection::failingCatalogueEndsProgram() {
    StationFixture f;
    f.choose("UVA");
    QVERIFY(execOnCatalogue(f.catalogue.path(), "DROP TABLE cultivo"));
    f.search("fresa");
    QCOMPARE(f.dialogs.boxes().size(), size_t(1));
    QCOMPARE(f.dialogs.boxes()[0].style, 16);
    QCOMPARE(f.endCodes, std::vector<int>{1});
    QCOMPARE(f.list(), QStringList{"UVA"});

    f.w().cmdListo_Click();
    QCOMPARE(f.dialogs.boxes().size(), size_t(2));
    QCOMPARE(f.dialogs.boxes()[1].style, 16);
    QCOMPARE(f.endCodes, (std::vector<int>{1, 1}));
}

// The limit holds for both ways of adding, and the refusal changes nothing.
void TestSelection::ninthCropIsRefused() {
    StationFixture f;
    f.chooseAll(kEight);
    QCOMPARE(f.list(), kEight);
    QVERIFY(boxTexts(f.dialogs).isEmpty());

    f.w().cboCultivos->setCurrentIndex(f.w().cboCultivos->findText("UVA"));
    const QStringList before = f.snapshot();
    f.w().cboCultivos_Click();
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoLand});
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.w().numCultivos, 8);

    f.dialogs.clear();
    f.search(" trigo");
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoLand});
    QCOMPARE(f.w().txtBuscar->text(), QStringLiteral("TRIGO"));  // normalised all the same
    QCOMPARE(f.list(), kEight);
    QCOMPARE(f.w().lbltriego->text(), QString());

    f.dialogs.clear();
    f.search("ARROZ");
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoSuchCrop});
    QCOMPARE(f.w().numCultivos, 8);
}

void TestSelection::searchNormalises_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("entry");
    QTest::newRow("lower case, spaces both sides") << "  manzana "
                                                   << "MANZANA";
    QTest::newRow("mixed case, beyond ASCII") << "Piña"
                                              << "PIÑA";
    QTest::newRow("inner space kept") << " chile rojo"
                                      << "CHILE ROJO";
}

void TestSelection::searchNormalises() {
    QFETCH(QString, typed);
    QFETCH(QString, entry);
    StationFixture f;
    QVERIFY(f.setTiempo(entry, 13));
    f.search(typed);
    QVERIFY(boxTexts(f.dialogs).isEmpty());
    QCOMPARE(f.w().txtBuscar->text(), entry);
    QCOMPARE(f.list(), QStringList{entry});
    QCOMPARE(f.w().numCultivos, 1);
    QCOMPARE(f.w().lbltriego->text(), QStringLiteral("13"));
    // The picture waits, hidden, in the new entry's slot.
    QVERIFY(f.hasPicture(0));
    QVERIFY(f.w().picCult[0]->isHidden());
    // A list filled by search leaves the confirmation button as it was...
    QCOMPARE(f.controls(), kSelecting);
    // ...and the remote "inicio" confirms and starts it all the same.
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), platform::encodeCp1252(entry + QStringLiteral("#Pozo 1#@")));
    QCOMPARE(f.hours(0), QStringLiteral("13"));
}

void TestSelection::searchOfUnknownNameAddsNothing() {
    StationFixture f;
    f.search(" arroz ");
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoSuchCrop});
    QCOMPARE(f.w().txtBuscar->text(), QStringLiteral("ARROZ"));
    QVERIFY(f.list().isEmpty());
    QCOMPARE(f.w().numCultivos, 0);
    f.dialogs.clear();
    f.search("   ");
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoSuchCrop});
    QVERIFY(f.list().isEmpty());
}

void TestSelection::choiceLeavesSearchTimeAlone() {
    StationFixture f;
    QVERIFY(f.setTiempo("CAFE", 7));
    f.search("cafe");
    QCOMPARE(f.w().lbltriego->text(), QStringLiteral("7"));
    f.choose("UVA");
    QCOMPARE(f.w().lbltriego->text(), QStringLiteral("7"));
    QCOMPARE(f.list(), (QStringList{"CAFE", "UVA"}));
    QCOMPARE(f.controls(), kChosen);
}

// Through real key presses on the combo box, Backspace included.
void TestSelection::typingIntoComboBeeps() {
    StationFixture f;
    f.choose("UVA");
    const QString before = f.w().cboCultivos->currentText();
    QTest::keyClick(f.w().cboCultivos, Qt::Key_A);
    QTest::keyClicks(f.w().cboCultivos, "x1");
    QTest::keyClick(f.w().cboCultivos, Qt::Key_Backspace);
    QCOMPARE(f.dialogs.beeps(), 4);
    QCOMPARE(f.w().cboCultivos->currentText(), before);
    QCOMPARE(f.list(), QStringList{"UVA"});

    int key = 'q';
    f.w().cboCultivos_KeyPress(key);
    QCOMPARE(key, 0);
}

// Entry 2 of five removed: entries 3 and 4 belong to slots 2 and 3 from then
// on, the next confirmation fills slots 0 to 3 and leaves slot 4 as it was.
void TestSelection::removalMovesLaterEntriesUp() {
    StationFixture f;
    QVERIFY(f.setTiempo("CAFE", 7));
    f.chooseAll({"MANZANA", "NARANJA", "UVA", "FRESA", "CAFE"});
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("MANZANA#NARANJA#UVA#FRESA#CAFE#Pozo 1#Pozo 2#Pozo 3#@"));
    f.w().cmdDetener_Click();
    const QPixmap slot4Picture = f.w().picCult[4]->pixmap();
    f.setTiempo("FRESA", 11);
    f.setTiempo("CAFE", 12);

    f.select(2);
    f.w().cmdQuitar_Click();
    QCOMPARE(f.list(), (QStringList{"MANZANA", "NARANJA", "FRESA", "CAFE"}));
    QCOMPARE(f.w().numCultivos, 4);
    QCOMPARE(f.controls(), kStopped);

    f.w().cmdListo_Click();
    QCOMPARE(f.hours(2), QStringLiteral("11"));
    QCOMPARE(f.hours(3), QStringLiteral("12"));
    QCOMPARE(f.hours(4), QStringLiteral("7"));  // CAFE's old time, never reloaded
    QCOMPARE(f.w().picCult[4]->pixmap().cacheKey(), slot4Picture.cacheKey());
    QVERIFY(f.finishedLook(4));  // the stop's look stays: no operation hides it
    for (int i = 0; i < 4; ++i)
        QVERIFY(f.w().lblrtermino[size_t(i)]->isHidden());
    QCOMPARE(f.controls(), kReady);
    f.w().cmdInicio_Click();
    QCOMPARE(f.readFrame(), QByteArray("MANZANA#NARANJA#FRESA#CAFE#Pozo 1#Pozo 2#@"));
    QVERIFY(f.finishedLook(4));
    QVERIFY(f.unreadBytes().isEmpty());
}

void TestSelection::removalWithoutSelectionOrOnEmptyList() {
    StationFixture f;
    f.w().cmdQuitar_Click();
    QCOMPARE(boxTexts(f.dialogs),
             QStringList{"M:No hay cultivos que quitar|48|Recordatorio del Sistema"});

    f.dialogs.clear();
    f.chooseAll(kEight);
    f.w().lstRegar->clearSelection();
    f.w().lstRegar->setCurrentRow(-1);
    const QStringList before = f.snapshot();
    f.w().cmdQuitar_Click();
    QVERIFY(boxTexts(f.dialogs).isEmpty());
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.w().numCultivos, 8);

    // After a removal the counter makes room for exactly one more crop.
    f.select(7);
    f.w().cmdQuitar_Click();
    QCOMPARE(f.list().size(), 7);
    QCOMPARE(f.w().numCultivos, 7);
    f.w().cmdQuitar_Click();  // nothing is selected after a removal
    QCOMPARE(f.list().size(), 7);
    f.choose("UVA");
    f.choose("UVA");
    QCOMPARE(boxTexts(f.dialogs), QStringList{kNoLand});
    QCOMPARE(f.list().size(), 8);
    QCOMPARE(f.list().last(), QStringLiteral("UVA"));
}

// Removing every entry leaves the confirmation on; it then touches no slot.
void TestSelection::confirmationOfEmptyList() {
    StationFixture f;
    f.choose("FRESA");
    f.select(0);
    f.w().cmdQuitar_Click();
    QVERIFY(f.list().isEmpty());
    QCOMPARE(f.controls(), kChosen);
    const QStringList before = f.snapshot();

    f.w().cmdListo_Click();
    QVERIFY(boxTexts(f.dialogs).isEmpty());
    QCOMPARE(f.controls(), kReady);
    QCOMPARE(f.snapshot().mid(6), before.mid(6));  // wells and every slot as they were
    for (int i = 0; i < 8; ++i)
        QVERIFY(!f.hasPicture(i));
}

// One message per entry the catalogue lacks, the others loaded, the missing
// slots keep what they had.
void TestSelection::confirmationReportsEachMissingCrop() {
    StationFixture f;
    QVERIFY(f.setTiempo("LIMON", 4));
    QVERIFY(f.setTiempo("UVA", 4));
    f.chooseAll({"LIMON", "UVA", "LIMON"});
    f.w().cmdListo_Click();
    QCOMPARE(f.hours(0), QStringLiteral("4"));
    QVERIFY(f.removeCrop("LIMON"));
    QVERIFY(f.setTiempo("UVA", 2));
    f.w().cmdDetener_Click();
    f.w().cmdListo_Click();
    QCOMPARE(boxTexts(f.dialogs), (QStringList{kNotRegistered, kNotRegistered}));
    QCOMPARE(f.hours(0), QStringLiteral("4"));  // from the first confirmation
    QCOMPARE(f.hours(1), QStringLiteral("2"));
    QCOMPARE(f.hours(2), QStringLiteral("4"));
    QVERIFY(f.hasPicture(2));
    QVERIFY(f.w().lblrtermino[0]->isHidden());  // hidden before the lookup
    QCOMPARE(f.controls(), kReady);
    QCOMPARE(f.w().strImagen, QStringLiteral("uva"));
}

void TestSelection::sameCropTwiceTakesTwoSlots() {
    StationFixture f;
    f.chooseAll({"PIÑA", "PIÑA"});
    QCOMPARE(f.list(), (QStringList{"PIÑA", "PIÑA"}));
    f.confirmAndStart();
    QVERIFY(f.wateringLook(0));
    QVERIFY(f.wateringLook(1));
    QCOMPARE(f.hours(1), QString::number(f.tiempo("PIÑA")));
    // PIÑA goes out as 50 49 D1 41 23.
    QCOMPARE(f.readFrame(), QByteArray("PI\xD1"
                                       "A#PI\xD1"
                                       "A#Pozo 1#@"));
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
