// SPDX-License-Identifier: GPL-3.0-or-later
// The start with its wells, the countdown, the clock and the stop, played as
// whole sessions with every frame read from the other end of the line.
#include "tests/support/station_fixture.h"

#include <QTest>

namespace {
const QStringList kEight{"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"};
using Wells = std::array<int, 4>;
}  // namespace

Q_DECLARE_METATYPE(Wells)

class TestRun : public QObject {
    Q_OBJECT
  private slots:
    void startSetsWellsFromCropCount_data();
    void startSetsWellsFromCropCount();
    void threeCropsFinishAtTheirTicks();
    void tickReadsTheCaption_data();
    void tickReadsTheCaption();
    void emptyRunEndsAtFirstTick();
    void stopBeforeAnyStart();
    void stopThenRestartReloadsTimes();
    void inicioDuringARunReloads();
    void clockShowsTheInjectedTime();
    void clockWakesJustAfterEachSecond_data();
    void clockWakesJustAfterEachSecond();
    void clockNeverSkipsNorRepeats();
    void clockTickLateInItsSecondShowsTheNext();
    void clockTickAsksTheWindowForNoLayout();
};

// Wells from the crop count, overwriting the operator's ticks (none written
// for an empty list), the listed slots shown, and the frame on the line.
void TestRun::startSetsWellsFromCropCount_data() {
    QTest::addColumn<int>("crops");
    QTest::addColumn<Wells>("ticked");
    QTest::addColumn<Wells>("wells");
    QTest::addColumn<QByteArray>("wellTokens");
    QTest::newRow("0, nothing ticked")
        << 0 << Wells{0, 0, 0, 0} << Wells{0, 0, 0, 0} << QByteArray("");
    QTest::newRow("0, ticks kept")
        << 0 << Wells{0, 1, 0, 1} << Wells{0, 1, 0, 1} << QByteArray("Pozo 2#Pozo 4#");
    QTest::newRow("0, grayed not sent")
        << 0 << Wells{2, 1, 0, 0} << Wells{2, 1, 0, 0} << QByteArray("Pozo 2#");
    QTest::newRow("1") << 1 << Wells{0, 0, 0, 0} << Wells{1, 0, 0, 0} << QByteArray("Pozo 1#");
    QTest::newRow("2") << 2 << Wells{0, 1, 1, 1} << Wells{1, 0, 0, 0} << QByteArray("Pozo 1#");
    QTest::newRow("3, ticks 3 and 4 overwritten")
        << 3 << Wells{0, 0, 1, 1} << Wells{1, 1, 0, 0} << QByteArray("Pozo 1#Pozo 2#");
    QTest::newRow("4") << 4 << Wells{0, 0, 0, 0} << Wells{1, 1, 0, 0}
                       << QByteArray("Pozo 1#Pozo 2#");
    QTest::newRow("5") << 5 << Wells{0, 0, 0, 0} << Wells{1, 1, 1, 0}
                       << QByteArray("Pozo 1#Pozo 2#Pozo 3#");
    QTest::newRow("6") << 6 << Wells{0, 0, 0, 2} << Wells{1, 1, 1, 0}
                       << QByteArray("Pozo 1#Pozo 2#Pozo 3#");
    QTest::newRow("7") << 7 << Wells{0, 0, 0, 0} << Wells{1, 1, 1, 1}
                       << QByteArray("Pozo 1#Pozo 2#Pozo 3#Pozo 4#");
    QTest::newRow("8") << 8 << Wells{0, 0, 0, 0} << Wells{1, 1, 1, 1}
                       << QByteArray("Pozo 1#Pozo 2#Pozo 3#Pozo 4#");
}

void TestRun::startSetsWellsFromCropCount() {
    QFETCH(int, crops);
    QFETCH(Wells, ticked);
    QFETCH(Wells, wells);
    QFETCH(QByteArray, wellTokens);
    StationFixture f;
    const QStringList listed = kEight.mid(0, crops);
    f.chooseAll(listed);
    f.setWells(ticked);
    f.w().cmdListo_Click();
    QCOMPARE(f.controls(), kReady);
    f.w().cmdInicio_Click();

    QCOMPARE(f.wells(), wells);
    for (const QCheckBox* c : {f.w().chkp0, f.w().chkp1, f.w().chkp2, f.w().chkp3})
        QVERIFY(!c->isEnabled());
    for (int i = 0; i < 8; ++i) {
        if (i < crops) {
            QVERIFY(f.wateringLook(i));
            QVERIFY(f.hasPicture(i));
            QCOMPARE(f.hours(i), QString::number(f.tiempo(listed[i])));
        } else {
            QVERIFY(f.slotUntouched(i));
        }
    }
    QCOMPARE(f.controls(), kRunning);
    QByteArray cropTokens;
    for (const QString& crop : listed)
        cropTokens += platform::encodeCp1252(crop) + '#';
    QCOMPARE(f.readFrame(), cropTokens + wellTokens + '@');
    QVERIFY(f.unreadBytes().isEmpty());
}

// 1, 3 and 2 hours: finished at ticks 2, 4 and 3; slots already finished are
// counted again at every tick; the session ends at tick 4 and nothing more
// goes on the line.
void TestRun::threeCropsFinishAtTheirTicks() {
    StationFixture f;
    f.setTiempo("UVA", 1);
    f.setTiempo("FRESA", 3);
    f.setTiempo("CAFE", 2);
    f.chooseAll({"UVA", "FRESA", "CAFE"});
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#FRESA#CAFE#Pozo 1#Pozo 2#@"));

    const QStringList shown[] = {{"0", "2", "1"}, {"0", "1", "0"}, {"0", "0", "0"}};
    const int finishedAt[] = {2, 4, 3};
    for (int tick = 1; tick <= 4; ++tick) {
        QCOMPARE(f.controls(), kRunning);
        f.w().tmrTCult_Timer();
        for (int slot = 0; slot < 3; ++slot) {
            QCOMPARE(f.finishedLook(slot), tick >= finishedAt[slot]);
            QCOMPARE(f.wateringLook(slot), tick < finishedAt[slot]);
            if (tick <= 3)
                QCOMPARE(f.hours(slot), shown[tick - 1][slot]);
        }
    }
    QCOMPARE(f.controls(), kEnded);
    QVERIFY(f.unreadBytes().isEmpty());
}

// One slot's caption, one tick: what it shows after it, or that it finished.
// A caption that is no whole number in range counts as finished, so the
// session can still end.
void TestRun::tickReadsTheCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("afterTicks");  // "END" once finished
    QTest::newRow("2 hours") << "2" << QStringList{"1", "0", "END"};
    QTest::newRow("2.5 rounds to 2") << "2.5" << QStringList{"1", "0", "END"};
    QTest::newRow("3.5 rounds to 4") << "3.5" << QStringList{"3", "2", "1", "0", "END"};
    QTest::newRow("0.5 rounds to 0") << "0.5" << QStringList{"END"};
    QTest::newRow("0") << "0" << QStringList{"END"};
    QTest::newRow("-3") << "-3" << QStringList{"END"};
    QTest::newRow("32767.4") << "32767.4" << QStringList{"32766"};
    QTest::newRow("empty: no record") << "" << QStringList{"END"};
    QTest::newRow("not numeric") << "abc" << QStringList{"END"};
    QTest::newRow("beyond 16 bits") << "32768" << QStringList{"END"};
    QTest::newRow("below 16 bits") << "-32769" << QStringList{"END"};
}

void TestRun::tickReadsTheCaption() {
    QFETCH(QString, caption);
    QFETCH(QStringList, afterTicks);
    StationFixture f;
    f.choose("UVA");
    f.confirmAndStart();
    QVERIFY(!f.readFrame().isEmpty());
    f.w().lblTCul[0]->setText(caption);
    for (const QString& expected : afterTicks) {
        const QString before = f.hours(0);
        f.w().tmrTCult_Timer();
        if (expected == QLatin1String("END")) {
            QVERIFY(f.finishedLook(0));
            QCOMPARE(f.hours(0), before);  // a finished slot's caption is left as it was
            QCOMPARE(f.controls(), kEnded);
        } else {
            QCOMPARE(f.hours(0), expected);
            QCOMPARE(f.controls(), kRunning);
        }
    }
}

// A remote "inicio" with no crops: 0 finished of 0 ends the session.
void TestRun::emptyRunEndsAtFirstTick() {
    StationFixture f;
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("@"));
    QCOMPARE(f.controls(), kRunning);
    f.w().tmrTCult_Timer();
    QCOMPARE(f.controls(), kEnded);
}

// A remote "detener" while the list is being filled: "Riego Terminado" shows
// in every listed slot although its picture is hidden; the confirmation
// button comes on even for an empty list.
void TestRun::stopBeforeAnyStart() {
    {
        StationFixture f;
        f.chooseAll({"UVA", "CAFE"});
        f.w().cmdDetener_Click();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(f.finishedLook(i));
            QVERIFY(f.w().picCult[size_t(i)]->isHidden());
        }
        for (int i = 2; i < 8; ++i)
            QVERIFY(f.slotUntouched(i));
        QCOMPARE(f.controls(), kChosen);
    }
    {
        StationFixture f;
        f.w().cmdDetener_Click();
        QCOMPARE(f.controls(), kChosen);
        QVERIFY(f.unreadBytes().isEmpty());
    }
}

// Stopped with 5 hours left on one slot and 0 on another: both finished; the
// next confirmation reloads both; a shorter list leaves the slots beyond it
// as the stop left them.
void TestRun::stopThenRestartReloadsTimes() {
    StationFixture f;
    f.setTiempo("UVA", 6);
    f.setTiempo("FRESA", 1);
    f.setTiempo("CAFE", 2);
    f.chooseAll({"UVA", "FRESA", "CAFE"});
    f.confirmAndStart();
    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(0), QStringLiteral("5"));
    QCOMPARE(f.hours(1), QStringLiteral("0"));

    f.w().cmdDetener_Click();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f.finishedLook(i));
        QVERIFY(f.hasPicture(i) && !f.w().picCult[size_t(i)]->isHidden());
    }
    QCOMPARE(f.controls(), kStopped);
    QCOMPARE(f.wells(), (Wells{1, 1, 0, 0}));
    QCOMPARE(f.hours(0), QStringLiteral("5"));  // kept, hidden

    f.select(2);
    f.w().cmdQuitar_Click();
    f.confirmAndStart();
    QCOMPARE(f.hours(0), QStringLiteral("6"));
    QCOMPARE(f.hours(1), QStringLiteral("1"));
    QVERIFY(f.wateringLook(0) && f.wateringLook(1));
    QVERIFY(f.finishedLook(2));
    QVERIFY(!f.w().picCult[2]->isHidden());
    QCOMPARE(f.wells(), (Wells{1, 0, 0, 0}));

    QCOMPARE(f.readFrame(), QByteArray("UVA#FRESA#CAFE#Pozo 1#Pozo 2#@"));
    QCOMPARE(f.readFrame(), QByteArray("UVA#FRESA#Pozo 1#@"));
    QVERIFY(f.unreadBytes().isEmpty());
}

// The remote "inicio" during a run: hours reloaded, finished labels hidden,
// wells reassigned, the countdown left running in its period, a new frame.
void TestRun::inicioDuringARunReloads() {
    StationFixture f;
    f.setTiempo("UVA", 4);
    f.setTiempo("CAFE", 1);
    f.chooseAll({"UVA", "CAFE"});
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#CAFE#Pozo 1#@"));
    f.w().tmrTCult_Timer();
    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(0), QStringLiteral("2"));
    QVERIFY(f.finishedLook(1));
    // Let part of the period go by (real ticks are held back by the fixture),
    // so a restarted period would show as time grown back towards 3000 ms.
    QTest::qWait(400);
    const int remainingBefore = f.w().tmrTCult->remainingTime();
    QVERIFY(remainingBefore >= 0);

    f.confirmAndStart();
    QVERIFY(f.w().tmrTCult->isActive());
    QVERIFY2(f.w().tmrTCult->remainingTime() <= remainingBefore + 50,
             qPrintable(QStringLiteral("%1 ms left before, %2 after")
                            .arg(remainingBefore)
                            .arg(f.w().tmrTCult->remainingTime())));
    QCOMPARE(f.hours(0), QStringLiteral("4"));
    QCOMPARE(f.hours(1), QStringLiteral("1"));
    QVERIFY(f.wateringLook(0) && f.wateringLook(1));
    QCOMPARE(f.controls(), kRunning);
    QCOMPARE(f.readFrame(), QByteArray("UVA#CAFE#Pozo 1#@"));

    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(0), QStringLiteral("3"));
    QCOMPARE(f.hours(1), QStringLiteral("0"));
    QVERIFY(f.unreadBytes().isEmpty());
}

void TestRun::clockShowsTheInjectedTime() {
    StationFixture f;
    QVERIFY(!f.w().lblHora->text().isEmpty());  // set at load
    f.w().clock = [] { return QTime(13, 4, 5, 250); };
    f.w().tmrControlTiempo_Timer();
    // Whatever the system's format, minutes and seconds read as typed.
    QVERIFY2(f.w().lblHora->text().contains(QStringLiteral("04:05")),
             qPrintable(f.w().lblHora->text()));
    f.w().clock = [] { return QTime(13, 4, 6, 3); };
    f.w().tmrControlTiempo_Timer();
    QVERIFY(f.w().lblHora->text().contains(QStringLiteral("04:06")));
}

// Each tick arms one single-shot precise wake just past the next boundary.
void TestRun::clockWakesJustAfterEachSecond_data() {
    QTest::addColumn<int>("msec");
    QTest::newRow("on the boundary") << 0;
    QTest::newRow("just after it") << 5;
    QTest::newRow("mid-second") << 500;
    QTest::newRow("just before the next") << 999;
}

void TestRun::clockWakesJustAfterEachSecond() {
    QFETCH(int, msec);
    StationFixture f;
    f.w().clock = [msec] { return QTime(8, 0, 0, msec); };
    f.w().tmrControlTiempo_Timer();
    QTimer* t = f.w().tmrControlTiempo;
    QVERIFY(t->isActive());
    QVERIFY(t->isSingleShot());
    QCOMPARE(t->timerType(), Qt::PreciseTimer);
    const int toBoundary = 1000 - msec;
    QVERIFY2(t->interval() > toBoundary && t->interval() <= toBoundary + 20,
             qPrintable(QString::number(t->interval())));
}

// Playing the wakes on an injected clock that fires each one a little late,
// as a loaded machine does: every second is shown once, in order.
void TestRun::clockNeverSkipsNorRepeats() {
    StationFixture f;
    QTime now(23, 59, 50, 700);
    f.w().clock = [&now] { return now; };
    f.w().tmrControlTiempo_Timer();
    QStringList shown{f.w().lblHora->text()};
    for (int i = 0; i < 200; ++i) {
        now = now.addMSecs(f.w().tmrControlTiempo->interval() + (i * 7) % 40);
        f.w().tmrControlTiempo_Timer();
        shown << f.w().lblHora->text();
    }
    QTime expected(23, 59, 50);
    for (const QString& text : shown) {
        QVERIFY2(text.contains(expected.toString(QStringLiteral("mm:ss"))), qPrintable(text));
        expected = expected.addSecs(1);
    }
}

// A tick deferred to the very end of its second (a box was open), on a clock
// that moves on while the tick runs: the next wake still lands in the next
// second, not one later.
void TestRun::clockTickLateInItsSecondShowsTheNext() {
    StationFixture f;
    QTime now(8, 0, 0, 998);
    f.w().clock = [&now] {
        const QTime read = now;
        now = now.addMSecs(3);
        return read;
    };
    f.w().tmrControlTiempo_Timer();
    QVERIFY(f.w().lblHora->text().contains(QStringLiteral("00:00")));
    now = QTime(8, 0, 0, 998).addMSecs(f.w().tmrControlTiempo->interval());
    f.w().tmrControlTiempo_Timer();
    QVERIFY2(f.w().lblHora->text().contains(QStringLiteral("00:01")),
             qPrintable(f.w().lblHora->text()));
}

namespace {
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
};
}  // namespace

// A layout request re-measures every self-sizing label of the window; the
// clock changing its text every second must not cause one.
void TestRun::clockTickAsksTheWindowForNoLayout() {
    StationFixture f;
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    QCoreApplication::sendPostedEvents();
    LayoutRequests requests;
    f.w().centralWidget()->installEventFilter(&requests);
    const QString before = f.w().lblHora->text();
    f.w().clock = [] { return QTime(10, 11, 12); };
    f.w().tmrControlTiempo_Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(f.w().lblHora->text() != before);
    QCOMPARE(requests.count, 0);
    QCOMPARE(f.w().lblHora->size(), QSize(113, 25));
}

QTEST_MAIN(TestRun)
#include "test_run.moc"
