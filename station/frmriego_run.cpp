// SPDX-License-Identifier: GPL-3.0-or-later
// The start with its well assignment, the countdown, the clock and the stop.
#include "platform/widgets/control_values.h"
#include "station/frmriego.h"
#include "station/rules/countdown.h"
#include "station/rules/selection.h"
#include "station/rules/session_states.h"
#include "station/rules/state_changes.h"
#include "station/rules/wells.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTimer>

namespace {

// How far past a second boundary the clock wakes: enough that the time read
// then is surely the new second, small enough that nobody sees the lag.
constexpr int kClockSlackMs = 5;

// The locale's long time format without its time zone: hours, minutes and
// seconds as the system writes them.
QString clockFormat() {
    const QString full = QLocale::system().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : full) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

}  // namespace

// A slot whose crop has finished, by the countdown or the stop: only its
// "Riego Terminado" stays with the picture.
void frmriego::showFinished(std::size_t slot) {
    lblrtermino[slot]->setVisible(true);
    lblTVisual[slot]->setVisible(false);
    lblTCul[slot]->setVisible(false);
    lblhrs[slot]->setVisible(false);
    lblRegandose[slot]->setVisible(false);
}

void frmriego::cmdInicio_Click() {
    startRun(rules::SessionState::Running);
}

void frmriego::startRun(rules::SessionState state) {
    sendStartFrame();
    showRun(state);
}

// The frame holds the list and the wells alone, and is what the line waits
// for: the window's own changes follow it.
void frmriego::sendStartFrame() {
    const std::array<QCheckBox*, 4> wells{chkp0, chkp1, chkp2, chkp3};
    if (const auto on = rules::wellsForCrops(rules::listedSlots(lstRegar->count()))) {
        for (size_t w = 0; w < wells.size(); ++w)
            platform::setCheckBoxValue(*wells[w], (*on)[w] ? 1 : 0);
    }
    sendStatusFrame();
}

void frmriego::showRun(rules::SessionState state) {
    for (QCheckBox* well : {chkp0, chkp1, chkp2, chkp3})
        well->setEnabled(false);

    const int shown = rules::listedSlots(lstRegar->count());
    for (int i = 0; i < shown; ++i) {
        const auto slot = static_cast<size_t>(i);
        picCult[slot]->setVisible(true);
        lblTVisual[slot]->setVisible(true);
        lblRegandose[slot]->setVisible(true);
        lblTCul[slot]->setVisible(true);
        lblTVisual[slot]->setEnabled(true);
        lblTCul[slot]->setEnabled(true);
        lblhrs[slot]->setVisible(true);
    }

    applySessionState(state);
}

void frmriego::tmrTCult_Timer() {
    const int n = rules::listedSlots(lstRegar->count());
    int finished = 0;
    for (int j = 0; j < n; ++j) {
        const auto slot = static_cast<size_t>(j);
        const rules::CountdownStep step = rules::countdownStep(lblTCul[slot]->text());
        if (!step.finished) {
            lblTCul[slot]->setText(QString::number(step.shows));
            lblTCul[slot]->repaint();
        } else {
            showFinished(slot);
            ++finished;
        }
    }
    if (rules::listedSlots(lstRegar->count()) == finished)
        applySessionState(rules::SessionState::Ended);
    stateChanges->announce();
}

void frmriego::tmrControlTiempo_Timer() {
    // One reading for both: a second read could fall past the next boundary
    // and arm the wake a whole second late, skipping a second on screen.
    const QTime now = clock();
    lblHora->setText(QLocale::system().toString(now, clockFormat()));
    scheduleClock(now);
    stateChanges->announce();
}

void frmriego::cmdDetener_Click() {
    const int n = rules::listedSlots(lstRegar->count());
    for (int i = 0; i < n; ++i)
        showFinished(static_cast<size_t>(i));
    applySessionState(rules::SessionState::Stopped);
}

// A control the session states name, by its object name (a window test
// checks each names one); found once, since a remote start looks them up on
// every command.
QWidget* frmriego::sessionControl(std::string_view name) {
    for (const auto& [known, widget] : sessionControls_)
        if (known == name)
            return widget;
    QWidget* widget =
        findChild<QWidget*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    sessionControls_.emplace_back(name, widget);
    return widget;
}

void frmriego::applySessionState(rules::SessionState state) {
    // The console's one-step start ends where the start button's does.
    using S = rules::SessionState;
    sessionState_ = state == S::ConfirmedAndRunning ? S::Running : state;
    for (const rules::ControlChange& change : rules::controlChanges(state)) {
        if (change.control != rules::kCountdown) {
            sessionControl(change.control)->setEnabled(change.on);
        } else if (!change.on) {
            tmrTCult->stop();
        } else if (!tmrTCult->isActive()) {
            // A start during a run leaves the countdown where it is in its period.
            tmrTCult->start();
        }
    }
    stateChanges->announce();
}

// A 1000 ms repeating timer started at load drifts against the wall clock and
// now and then skips or repeats a second; waking just after each boundary of
// the clock's own seconds does neither.
void frmriego::scheduleClock(const QTime& now) {
    const int toBoundary = 1000 - now.msec();
    tmrControlTiempo->start(toBoundary + kClockSlackMs);
}
