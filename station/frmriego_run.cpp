// The start with its well assignment, the countdown, the clock and the stop.
#include "control_values.h"
#include "frmriego.h"
#include "rules/countdown.h"
#include "rules/selection.h"
#include "rules/session_states.h"
#include "rules/wells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <iterator>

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

void frmriego::cmdInicio_Click() {
    startRun(rules::SessionState::Running);
}

void frmriego::startRun(rules::SessionState state) {
    const std::array<QCheckBox*, 4> wells{chkp0, chkp1, chkp2, chkp3};
    for (QCheckBox* well : wells)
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

    if (const auto on = rules::wellsForCrops(rules::listedSlots(lstRegar->count()))) {
        for (size_t w = 0; w < wells.size(); ++w)
            platform::setCheckBoxValue(*wells[w], (*on)[w] ? 1 : 0);
    }

    applySessionState(state);

    sendStatusFrame();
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
            lblrtermino[slot]->setVisible(true);
            lblTVisual[slot]->setVisible(false);
            lblTCul[slot]->setVisible(false);
            lblhrs[slot]->setVisible(false);
            lblRegandose[slot]->setVisible(false);
            ++finished;
        }
    }
    if (rules::listedSlots(lstRegar->count()) == finished)
        applySessionState(rules::SessionState::Ended);
}

void frmriego::tmrControlTiempo_Timer() {
    // One reading for both: a second read could fall past the next boundary
    // and arm the wake a whole second late, skipping a second on screen.
    const QTime now = clock();
    lblHora->setText(QLocale::system().toString(now, clockFormat()));
    scheduleClock(now);
}

void frmriego::cmdDetener_Click() {
    const int n = rules::listedSlots(lstRegar->count());
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        lblTCul[slot]->setVisible(false);
        lblhrs[slot]->setVisible(false);
        lblTVisual[slot]->setVisible(false);
        lblrtermino[slot]->setVisible(true);
        lblRegandose[slot]->setVisible(false);
    }
    applySessionState(rules::SessionState::Stopped);
}

void frmriego::applySessionState(rules::SessionState state) {
    using C = rules::SessionControl;
    // In the order of rules::SessionControl; the countdown is not a widget.
    QWidget* const widgets[] = {cboCultivos, cmdQuitar, txtBuscar,   cmdBuscar,
                                cmdListo,    cmdInicio, cmdModifica, cmdDetener};
    static_assert(std::size(widgets) == static_cast<std::size_t>(C::tmrTCult));
    for (const rules::ControlChange& change : rules::controlChanges(state)) {
        if (change.control != C::tmrTCult) {
            widgets[static_cast<std::size_t>(change.control)]->setEnabled(change.on);
        } else if (!change.on) {
            tmrTCult->stop();
        } else if (!tmrTCult->isActive()) {
            // A start during a run leaves the countdown where it is in its period.
            tmrTCult->start();
        }
    }
}

// A 1000 ms repeating timer started at load drifts against the wall clock and
// now and then skips or repeats a second; waking just after each boundary of
// the clock's own seconds does neither.
void frmriego::scheduleClock(const QTime& now) {
    const int toBoundary = 1000 - now.msec();
    tmrControlTiempo->setSingleShot(true);
    tmrControlTiempo->setTimerType(Qt::PreciseTimer);
    tmrControlTiempo->start(toBoundary + kClockSlackMs);
}
