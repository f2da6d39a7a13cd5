// SPDX-License-Identifier: GPL-3.0-or-later
// The station's rules on plain data: no window, no port, no catalogue.
#include "station/rules/countdown.h"
#include "station/rules/selection.h"
#include "station/rules/session_states.h"
#include "station/rules/state_changes.h"
#include "station/rules/time_change.h"
#include "station/rules/wells.h"

#include <QtTest>

#include <utility>

using rules::Choice;
using rules::SessionState;
// Checks the rules by tables: a _data function lists the rows, and the function of the same name
// fetches one, calls the rule and compares. Rules that can decline their input return an optional
// or a flag, and the value beside it is compared only when there is one, so it is a mere filler in
// the other rows. The tests of controls go through enter(), which replays a state's changes on a
// list of the controls switched on; its result can be fed to the next state to walk a session.
// Only the last test needs the event loop.
Q_DECLARE_METATYPE(Choice)
Q_DECLARE_METATYPE(SessionState)

namespace {

// Written out here rather than taken from the rules, so a control renamed or
// forgotten there shows up as a difference.
const QStringList kControlNames{"cboCultivos", "cmdQuitar",   "txtBuscar",  "cmdBuscar", "cmdListo",
                                "cmdInicio",   "cmdModifica", "cmdDetener", "tmrTCult"};

// A name the rules give that is not one of these stays marked as unknown, so
// it shows up in any comparison.
QString controlName(std::string_view control) {
    // A string_view need not end in a null, so the length is passed along.
    const QString name =
        QString::fromLatin1(control.data(), static_cast<qsizetype>(control.size()));
    return kControlNames.contains(name) ? name : QStringLiteral("unknown: ") + name;
}

// The controls as a set of those switched on, applied to as the window does.
QStringList enter(SessionState state, QStringList on) {
    // Controls the state does not name pass through untouched, which is how a table row can tell
    // "left as it was" from "switched off".
    for (const rules::ControlChange& change : rules::controlChanges(state)) {
        const QString name = controlName(change.control);
        // Taking the name out first keeps it in the list at most once, even when a control already
        // on is switched on again.
        on.removeAll(name);
        if (change.on)
            on.append(name);
    }
    // Sorted so that results compare by content alone; an expected list of several names has to go
    // through sorted() or allBut() to match.
    on.sort();
    return on;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// In the order declared, not sorted; remoteStartIsConfirmationThenStart() uses the positions as
// bits of a mask.
QStringList allControls() {
    return kControlNames;
}

QStringList allBut(const QStringList& off) {
    QStringList names = allControls();
    for (const QString& name : off)
        names.removeAll(name);
    return sorted(names);
}

}  // namespace

class TestStationRules : public QObject {
    Q_OBJECT
  private slots:
    void countdownStep_data();
    void countdownStep();
    void slotRunsOutAfterItsHours_data();
    void slotRunsOutAfterItsHours();
    void wellsForCrops_data();
    void wellsForCrops();
    void slotIndex_data();
    void slotIndex();
    void slotRanges_data();
    void slotRanges();
    void typedHours_data();
    void typedHours();
    void controlChanges_data();
    void controlChanges();
    void usualSessionWalksTheTable();
    void remoteStartIsConfirmationThenStart();
    void noStateNamesAControlTwice();
    void choice_data();
    void choice();
    void listedSlots_data();
    void listedSlots();
    void removal_data();
    void removal();
    void changesOfOneTurnAreOneSignal();
};

void TestStationRules::countdownStep_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("shows");
    QTest::newRow("2") << "2" << false << 1;
    // A caption of 1 shows 0 without finishing; it takes one more step, from 0, to finish.
    QTest::newRow("1") << "1" << false << 0;
    QTest::newRow("0") << "0" << true << 0;
    QTest::newRow("-3") << "-3" << true << 0;
    // Halves go to the even neighbour before one is taken off: 2.5 becomes 2 and shows 1, while
    // 3.5 becomes 4 and shows 3.
    QTest::newRow("2.5 rounds to 2") << "2.5" << false << 1;
    QTest::newRow("3.5 rounds to 4") << "3.5" << false << 3;
    QTest::newRow("1.5 rounds to 2") << "1.5" << false << 1;
    // Rounding comes before the test for the end, so 0.5 counts as 0 and finishes.
    QTest::newRow("0.5 rounds to 0") << "0.5" << true << 0;
    QTest::newRow("spaces around") << " 4 " << false << 3;
    QTest::newRow("exponent") << "1e1" << false << 9;
    QTest::newRow("top of 16 bits") << "32767" << false << 32766;
    // The range is checked on the rounded number: 32767.4 becomes 32767 and still counts, while
    // 32767.5 goes to the even 32768 and finishes the slot.
    QTest::newRow("32767.4") << "32767.4" << false << 32766;
    QTest::newRow("32767.5 rounds past 16 bits") << "32767.5" << true << 0;
    QTest::newRow("32768") << "32768" << true << 0;
    QTest::newRow("-32769") << "-32769" << true << 0;
    // Text that gives no number ends the countdown instead of being reported as an error.
    QTest::newRow("empty: no record") << "" << true << 0;
    QTest::newRow("not numeric") << "abc" << true << 0;
}

void TestStationRules::countdownStep() {
    QFETCH(QString, caption);
    QFETCH(bool, finished);
    QFETCH(int, shows);
    const rules::CountdownStep step = rules::countdownStep(caption);
    QCOMPARE(step.finished, finished);
    // A finished step has nothing to show, so the 0 in those rows is not compared.
    if (!finished)
        QCOMPARE(int(step.shows), shows);
}

// Fed its own output, a slot of H hours shows H - 1 down to 0 and finishes at
// tick H + 1; a slot of 0 finishes at the first.
void TestStationRules::slotRunsOutAfterItsHours_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("finishingTick");
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("1") << "1" << 2;
    QTest::newRow("3") << "3" << 4;
    // Only the first tick sees the half: 2.5 counts as 2 and shows 1, then 0, then finishes at
    // tick 3. With 3.5 it counts as 4, so the end comes at tick 5.
    QTest::newRow("2.5") << "2.5" << 3;
    QTest::newRow("3.5") << "3.5" << 5;
}

void TestStationRules::slotRunsOutAfterItsHours() {
    QFETCH(QString, start);
    QFETCH(int, finishingTick);
    QString caption = start;
    int tick = 1;
    // Counts the call being made, so the break leaves tick at the call that finished.
    for (;; ++tick) {
        const rules::CountdownStep step = rules::countdownStep(caption);
        if (step.finished)
            break;
        caption = QString::number(step.shows);
        // Keeps a rule that never finishes from looping for ever.
        QVERIFY(tick < 100);
    }
    QCOMPARE(tick, finishingTick);
    // Finishing at tick 1 means no caption was ever replaced; otherwise the last one shown has to
    // be 0.
    QCOMPARE(caption, tick == 1 ? start : QStringLiteral("0"));
}

void TestStationRules::wellsForCrops_data() {
    QTest::addColumn<int>("crops");
    QTest::addColumn<bool>("decided");
    QTest::addColumn<QList<bool>>("on");  // "Pozo 1" first
    // No crops gives no value at all, which is not the same as four wells switched off.
    QTest::newRow("0: operator's ticks stand") << 0 << false << QList<bool>{};
    // One well serves two crops, rounded up: 1 and 2 need one well, 3 and 4 two, 7 and 8 all four.
    QTest::newRow("1") << 1 << true << QList<bool>{true, false, false, false};
    QTest::newRow("2") << 2 << true << QList<bool>{true, false, false, false};
    QTest::newRow("3") << 3 << true << QList<bool>{true, true, false, false};
    QTest::newRow("4") << 4 << true << QList<bool>{true, true, false, false};
    QTest::newRow("5") << 5 << true << QList<bool>{true, true, true, false};
    QTest::newRow("6") << 6 << true << QList<bool>{true, true, true, false};
    QTest::newRow("7") << 7 << true << QList<bool>{true, true, true, true};
    QTest::newRow("8") << 8 << true << QList<bool>{true, true, true, true};
}

void TestStationRules::wellsForCrops() {
    QFETCH(int, crops);
    QFETCH(bool, decided);
    QFETCH(QList<bool>, on);
    const auto wells = rules::wellsForCrops(crops);
    QCOMPARE(wells.has_value(), decided);
    // Copied to a QList because that is the column's type; the well at position 0 is "Pozo 1".
    if (wells)
        QCOMPARE(QList<bool>(wells->begin(), wells->end()), on);
}

void TestStationRules::slotIndex_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<int>("index");
    QTest::newRow("1 is slot 0") << "1" << true << 0;
    QTest::newRow("8 is slot 7") << "8" << true << 7;
    QTest::newRow("9") << "9" << true << 8;
    // A number below 1 is still numeric and gives a negative index; refusing it is left to the
    // range rules tested in slotRanges().
    QTest::newRow("0") << "0" << true << -1;
    QTest::newRow("-1") << "-1" << true << -2;
    // One is taken off before rounding to even: 2.5 leaves 1.5, which goes to 2, while 1.5 leaves
    // 0.5, which goes to 0. Rounding first would give 1 for both.
    QTest::newRow("2.5 gives 2") << "2.5" << true << 2;
    QTest::newRow("1.5 gives 0") << "1.5" << true << 0;
    QTest::newRow("0.5 gives 0") << "0.5" << true << 0;
    // In double precision 0.50000001 would round up to 1.
    QTest::newRow("read in single precision") << "1.50000001" << true << 0;
    // The range applies after the subtraction, so 32768 is accepted although it does not fit 16
    // bits itself.
    QTest::newRow("largest slot number") << "32768" << true << 32767;
    // Past the range the answer is -1 and not an empty optional: the text was a number, only not
    // one of a slot.
    QTest::newRow("too large names no slot") << "32769" << true << -1;
    QTest::newRow("far too large") << "1e30" << true << -1;
    QTest::newRow("cancel") << "" << false << 0;
    QTest::newRow("letters") << "dos" << false << 0;
}

void TestStationRules::slotIndex() {
    QFETCH(QString, typed);
    QFETCH(bool, numeric);
    QFETCH(int, index);
    const auto k = rules::slotIndex(typed);
    QCOMPARE(k.has_value(), numeric);
    // An empty optional means cancelled or not numeric, and must not be dereferenced.
    if (k)
        QCOMPARE(*k, index);
}

void TestStationRules::slotRanges_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("cropSlot");
    QTest::addColumn<bool>("listedSlot");
    QTest::newRow("-1 of 5") << -1 << 5 << false << false;
    QTest::newRow("0 of 5") << 0 << 5 << true << true;
    QTest::newRow("4 of 5") << 4 << 5 << true << true;
    // The two rules differ here: index 5 is one of the eight crop slots, 0 to 7, but with five
    // listed the last listed slot is 4.
    QTest::newRow("5 of 5") << 5 << 5 << true << false;
    QTest::newRow("7 of 8") << 7 << 8 << true << true;
    QTest::newRow("8 of 8") << 8 << 8 << false << false;
    // With an empty list slot 0 is still a crop slot, yet no index is a listed one.
    QTest::newRow("0 of none") << 0 << 0 << true << false;
}

void TestStationRules::slotRanges() {
    QFETCH(int, index);
    QFETCH(int, listed);
    QFETCH(bool, cropSlot);
    QFETCH(bool, listedSlot);
    QCOMPARE(rules::isCropSlot(index), cropSlot);
    QCOMPARE(rules::isListedSlot(index, listed), listedSlot);
}

void TestStationRules::typedHours_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("hours");
    QTest::newRow("5") << "5" << true << 5;
    // Halves go to the even number, with nothing taken off as slotIndex() does: 7.5 becomes 8 and
    // 6.5 becomes 6.
    QTest::newRow("7.5 becomes 8") << "7.5" << true << 8;
    QTest::newRow("6.5 becomes 6") << "6.5" << true << 6;
    // Negative hours are accepted as typed; this rule refuses only what is not a number or does
    // not fit 16 bits.
    QTest::newRow("-2") << "-2" << true << -2;
    QTest::newRow("exponent") << "1e3" << true << 1000;
    QTest::newRow("top") << "32767" << true << 32767;
    QTest::newRow("bottom") << "-32768" << true << -32768;
    // Checked after rounding, so the two ends differ: -32768.5 goes to the even -32768, which
    // fits, and 32767.5 to 32768, which does not.
    QTest::newRow("-32768.5 rounds to even") << "-32768.5" << true << -32768;
    QTest::newRow("32767.5 rounds past 16 bits") << "32767.5" << false << 0;
    QTest::newRow("32768") << "32768" << false << 0;
    QTest::newRow("-32769") << "-32769" << false << 0;
    QTest::newRow("cancel") << "" << false << 0;
    QTest::newRow("letters") << "cinco" << false << 0;
}

void TestStationRules::typedHours() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(int, hours);
    const auto h = rules::typedHours(typed);
    QCOMPARE(h.has_value(), accepted);
    if (h)
        QCOMPARE(int(*h), hours);
}

// Entering a state from all controls off and from all on: what it switches
// and what it leaves as it was.
void TestStationRules::controlChanges_data() {
    QTest::addColumn<SessionState>("state");
    QTest::addColumn<QStringList>("fromAllOff");
    QTest::addColumn<QStringList>("fromAllOn");
    // From all on, Ready switches five controls off and leaves cmdModifica, cmdDetener and
    // tmrTCult on, because it does not name them.
    QTest::newRow("ready") << SessionState::Ready << QStringList{"cmdInicio"}
                           << allBut({"cboCultivos", "cmdQuitar", "txtBuscar", "cmdBuscar",
                                      "cmdListo"});
    QTest::newRow("running") << SessionState::Running
                             << sorted({"cmdModifica", "cmdDetener", "tmrTCult"})
                             << allBut({"cmdInicio"});
    QTest::newRow("ended") << SessionState::Ended << QStringList{"cmdListo"}
                           << allBut({"cmdModifica", "cmdDetener", "tmrTCult"});
    // The search keeps its state, and so does the start's button.
    QTest::newRow("stopped") << SessionState::Stopped
                             << sorted({"cboCultivos", "cmdQuitar", "cmdListo"})
                             << allBut({"cmdModifica", "cmdDetener", "tmrTCult"});
}

void TestStationRules::controlChanges() {
    QFETCH(SessionState, state);
    QFETCH(QStringList, fromAllOff);
    QFETCH(QStringList, fromAllOn);
    // The two starts together settle every control: on in both results means switched on, off in
    // both means switched off, and on only in the second means left alone. For Stopped, txtBuscar
    // is on only in the second.
    QCOMPARE(enter(state, {}), fromAllOff);
    QCOMPARE(enter(state, allControls()), fromAllOn);
}

// From the load's state through a confirmation, a start, the end, a new
// confirmation and start, and a stop; then the next confirmation after a stop.
void TestStationRules::usualSessionWalksTheTable() {
    // The controls on while crops are being chosen; Ready has to switch off all four.
    const QStringList selecting{"cboCultivos", "cmdQuitar", "txtBuscar", "cmdBuscar"};
    QStringList on = enter(SessionState::Ready, selecting);
    QCOMPARE(on, QStringList{"cmdInicio"});
    on = enter(SessionState::Running, on);
    QCOMPARE(on, sorted({"cmdModifica", "cmdDetener", "tmrTCult"}));
    on = enter(SessionState::Ended, on);
    QCOMPARE(on, QStringList{"cmdListo"});
    // The inner call runs first: the confirmation, then the start.
    on = enter(SessionState::Running, enter(SessionState::Ready, on));
    on = enter(SessionState::Stopped, on);
    // The search is missing because the confirmation switched it off and Stopped does not name it.
    QCOMPARE(on, sorted({"cboCultivos", "cmdQuitar", "cmdListo"}));
    // Only the load turns the search back on.
    QCOMPARE(enter(SessionState::Ready, on), QStringList{"cmdInicio"});
}

void TestStationRules::noStateNamesAControlTwice() {
    for (SessionState state :
         {SessionState::Ready, SessionState::Running, SessionState::Ended, SessionState::Stopped}) {
        QSet<QString> seen;
        for (const rules::ControlChange& change : rules::controlChanges(state)) {
            const QString name = controlName(change.control);
            // enter() would hide a repeated name, since the last change simply wins, so the raw
            // list is checked here.
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.insert(name);
        }
        // An empty list would pass the loop above without a single check.
        QVERIFY(!seen.isEmpty());
    }
}

void TestStationRules::choice_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<Choice>("outcome");
    QTest::newRow("first") << 0 << "UVA" << Choice::Added;
    // The counter is the number already chosen: at 7 there is room for the eighth, at 8 there is
    // none.
    QTest::newRow("eighth") << 7 << "UVA" << Choice::Added;
    QTest::newRow("ninth") << 8 << "UVA" << Choice::Refused;
    QTest::newRow("nothing picked") << 0 << "" << Choice::Nothing;
    // Fullness is decided before the pick is looked at, so an empty pick on a full list is Refused
    // and not Nothing.
    QTest::newRow("full, nothing picked") << 8 << "" << Choice::Refused;
}

void TestStationRules::choice() {
    QFETCH(int, counter);
    QFETCH(QString, picked);
    QFETCH(Choice, outcome);
    QCOMPARE(rules::choice(std::int16_t(counter), picked), outcome);
    // Both rules must share the limit of eight, or one would offer a place that the other refuses.
    QCOMPARE(rules::roomForAnotherCrop(std::int16_t(counter)), counter < 8);
}

void TestStationRules::listedSlots_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("listed");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("five") << 5 << 5;
    QTest::newRow("eight") << 8 << 8;
    // The number follows the entries up to eight and stays there.
    QTest::newRow("nine never forms a ninth slot") << 9 << 8;
}

void TestStationRules::listedSlots() {
    QFETCH(int, entries);
    QFETCH(int, listed);
    QCOMPARE(rules::listedSlots(entries), listed);
}

void TestStationRules::removal_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<bool>>("selected");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("after");
    const QStringList five{"MANZANA", "NARANJA", "UVA", "FRESA", "CAFE"};
    // Refused belongs to an empty list; a list with entries but none selected, as in the next row,
    // is accepted and loses nothing.
    QTest::newRow("empty list") << QStringList{} << QList<bool>{} << true << QStringList{};
    QTest::newRow("nothing selected")
        << five << QList<bool>{false, false, false, false, false} << false << five;
    QTest::newRow("entry 2 of five") << five << QList<bool>{false, false, true, false, false}
                                     << false << QStringList{"MANZANA", "NARANJA", "FRESA", "CAFE"};
    QTest::newRow("last") << five << QList<bool>{false, false, false, false, true} << false
                          << QStringList{"MANZANA", "NARANJA", "UVA", "FRESA"};
    QTest::newRow("two apart") << five << QList<bool>{false, true, false, true, false} << false
                               << QStringList{"MANZANA", "UVA", "CAFE"};
    // Entries go by row and not by name, so the other UVA stays.
    QTest::newRow("same crop twice, one goes")
        << QStringList{"UVA", "UVA"} << QList<bool>{false, true} << false << QStringList{"UVA"};
    QTest::newRow("all") << QStringList{"UVA", "FRESA"} << QList<bool>{true, true} << false
                         << QStringList{};
}

// The rows, taken out in the order given, leave the entries expected, and the
// counter follows the list.
void TestStationRules::removal() {
    QFETCH(QStringList, entries);
    QFETCH(QList<bool>, selected);
    QFETCH(bool, refused);
    QFETCH(QStringList, after);
    const auto counter = static_cast<std::int16_t>(entries.size());
    const rules::Removal removal =
        rules::removal(std::vector<bool>(selected.begin(), selected.end()), counter);
    QCOMPARE(removal.refused, refused);
    QStringList list = entries;
    // Each removal moves the later entries up one, so the order of the rows matters. With rows 1
    // and 3 selected, taking 3 and then 1 leaves MANZANA, UVA, CAFE; taking 1 and then 3 would
    // remove CAFE and keep FRESA.
    for (int row : removal.rows)
        list.removeAt(row);
    QCOMPARE(list, after);
    // Holds for the refused row too: the counter stays 0, as long as the empty list.
    QCOMPARE(int(removal.counter), int(after.size()));
}

// A console's start sets the controls once: from any state of them it ends as
// the confirmation followed by the start does, in the same order of changes
// (the focus follows it), only without switching the start's button on first.
void TestStationRules::remoteStartIsConfirmationThenStart() {
    const QStringList all = allControls();
    // Each bit stands for one control being on, so the nine names give 512 starting sets, from
    // none to all.
    for (int mask = 0; mask < (1 << all.size()); ++mask) {
        QStringList on;
        for (int i = 0; i < all.size(); ++i)
            if (mask & (1 << i))
                on.append(all[i]);
        // Two states entered in turn on the right, one on the left; equal results from every set
        // mean the single state loses no change of the pair.
        QCOMPARE(enter(SessionState::ConfirmedAndRunning, on),
                 enter(SessionState::Running, enter(SessionState::Ready, on)));
    }
    // enter() sorts its result and cannot show the order, so the changes themselves are written
    // out here, "+" for on and "-" for off.
    QStringList inTurn;
    for (SessionState state : {SessionState::Ready, SessionState::Running})
        for (const rules::ControlChange& change : rules::controlChanges(state))
            if (!(change.control == "cmdInicio" && change.on))
                inTurn << controlName(change.control) + (change.on ? "+" : "-");
    // The single state's list has to match entry by entry. Switching cmdInicio off stays in it,
    // since only the "+" of that name was left out above.
    QStringList once;
    for (const rules::ControlChange& change :
         rules::controlChanges(SessionState::ConfirmedAndRunning))
        once << controlName(change.control) + (change.on ? "+" : "-");
    QCOMPARE(once, inTurn);
}

// Announcements of one turn make one changed(), from the event loop, never
// inside the handler that announced; one made while changed() is heard makes
// another, so the last change is never lost.
void TestStationRules::changesOfOneTurnAreOneSignal() {
    rules::StateChanges changes;
    int heard = 0;
    // Lets the handler announce only the first time it runs; announcing every time would never let
    // the signals end.
    bool again = true;
    connect(&changes, &rules::StateChanges::changed, this, [&] {
        ++heard;
        // Gives the old value and stores false in the same step, so the flag is already down
        // before announce() is called.
        if (std::exchange(again, false))
            changes.announce();
    });
    for (int i = 0; i < 3; ++i)
        changes.announce();
    // Three announcements made and nothing heard yet: the signal waits for the event loop.
    QCOMPARE(heard, 0);
    QCoreApplication::processEvents();
    QCOMPARE(heard, 1);
    // The announcement made inside the handler arrives in this second pass, not within the first.
    QCoreApplication::processEvents();
    QCOMPARE(heard, 2);
    // A further pass brings nothing, so no announcement was left over or heard twice.
    QCoreApplication::processEvents();
    QCOMPARE(heard, 2);
}

// Supplies the QCoreApplication whose event loop processEvents() runs, without needing a display.
QTEST_GUILESS_MAIN(TestStationRules)
#include "test_station_rules.moc"
