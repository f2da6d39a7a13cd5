// The start with its well assignment, the countdown, the clock and the stop.
#include "control_values.h"
#include "conversions.h"
#include "frmriego.h"
#include "frmriego_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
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

void frmriego::cmdInicio_Click() {
    const std::array<QCheckBox*, 4> wells{chkp0, chkp1, chkp2, chkp3};
    for (QCheckBox* well : wells)
        well->setEnabled(false);

    const int shown = session::slotCount(*lstRegar);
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

    // One well for every two crops, counted up from the first; with no crops
    // the operator's ticks stand.
    const int crops = session::slotCount(*lstRegar);
    if (crops > 0) {
        for (int w = 0; w < 4; ++w)
            platform::setCheckBoxValue(*wells[static_cast<size_t>(w)], crops > 2 * w ? 1 : 0);
    }

    // A start during a run leaves the countdown where it is in its period.
    if (!tmrTCult->isActive())
        tmrTCult->start();
    cmdModifica->setEnabled(true);
    cmdInicio->setEnabled(false);
    cmdDetener->setEnabled(true);

    sendStatusFrame();
}

void frmriego::tmrTCult_Timer() {
    const int n = session::slotCount(*lstRegar);
    int finished = 0;
    for (int j = 0; j < n; ++j) {
        const auto slot = static_cast<size_t>(j);
        // A caption that is no whole number in range (a crop the catalogue
        // lacked, say) has nothing left to count down: it counts as finished,
        // so the session can still end.
        const auto hours = platform::textToInt16(lblTCul[slot]->text());
        if (hours && *hours >= 1) {
            lblTCul[slot]->setText(QString::number(*hours - 1));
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
    if (session::slotCount(*lstRegar) == finished) {
        cmdListo->setEnabled(true);
        cmdModifica->setEnabled(false);
        cmdDetener->setEnabled(false);
        tmrTCult->stop();
    }
}

void frmriego::tmrControlTiempo_Timer() {
    // One reading for both: a second read could fall past the next boundary
    // and arm the wake a whole second late, skipping a second on screen.
    const QTime now = clock();
    lblHora->setText(QLocale::system().toString(now, clockFormat()));
    scheduleClock(now);
}

void frmriego::cmdDetener_Click() {
    const int n = session::slotCount(*lstRegar);
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        lblTCul[slot]->setVisible(false);
        lblhrs[slot]->setVisible(false);
        lblTVisual[slot]->setVisible(false);
        lblrtermino[slot]->setVisible(true);
        lblRegandose[slot]->setVisible(false);
    }
    tmrTCult->stop();
    cmdDetener->setEnabled(false);
    cmdListo->setEnabled(true);
    cmdModifica->setEnabled(false);
    cmdQuitar->setEnabled(true);
    cboCultivos->setEnabled(true);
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
