// SPDX-License-Identifier: GPL-3.0-or-later
// One station window as the tests drive it: scripted dialogs, a real
// pseudo-terminal pair as its serial line, a private copy of the catalogue and
// TCP on a free loopback port, loaded with Form_Load. The test reads every
// frame the station writes from the other end of the line.
#pragma once

#include "platform/core/cp1252_codec.h"
#include "platform/program/program_end.h"
#include "platform/widgets/control_values.h"
#include "platform/widgets/event_gate.h"
#include "station/catalogue/catalogue.h"
#include "station/frmriego.h"
#include "station/options.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QTimerEvent>
#include <QUuid>
#include <QVariant>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Runs sql on the catalogue file through a connection of its own.
inline bool execOnCatalogue(const QString& path, const QString& sql,
                            const QVariantList& values = {}, QVariant* first = nullptr) {
    SqlFile db(path);
    QList<QVariantList> rows;
    const bool ok = db.exec(sql, values, &rows);
    if (ok && first)
        *first = rows.isEmpty() ? QVariant() : rows.first().value(0);
    return ok;
}

// Swallows the real timer events of a timer, so that only the ticks a test
// asks for are taken, however slowly the test runs.
class TickBlocker : public QObject {
  public:
    bool pass = false;
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::Timer && !pass;
    }
};

// The session's controls: which are enabled, and whether the countdown runs.
// A failed comparison names every control on and off.
struct ControlStates {
    bool cboCultivos = false;
    bool txtBuscar = false;
    bool cmdBuscar = false;
    bool cmdQuitar = false;
    bool cmdListo = false;
    bool cmdInicio = false;
    bool cmdModifica = false;
    bool cmdDetener = false;
    bool tmrTCult = false;  // running

    // These on, every other off.
    static ControlStates on(std::initializer_list<bool ControlStates::*> which) {
        ControlStates states;
        for (bool ControlStates::*control : which)
            states.*control = true;
        return states;
    }

    bool operator==(const ControlStates& other) const { return toString() == other.toString(); }
    bool operator!=(const ControlStates& other) const { return !(*this == other); }

    QString toString() const {
        const std::pair<const char*, bool> all[] = {
            {"cboCultivos", cboCultivos}, {"txtBuscar", txtBuscar},   {"cmdBuscar", cmdBuscar},
            {"cmdQuitar", cmdQuitar},     {"cmdListo", cmdListo},     {"cmdInicio", cmdInicio},
            {"cmdModifica", cmdModifica}, {"cmdDetener", cmdDetener}, {"tmrTCult", tmrTCult}};
        QStringList on;
        QStringList off;
        for (const auto& [name, state] : all)
            (state ? on : off) << QLatin1String(name);
        return QStringLiteral("on: %1; off: %2")
            .arg(on.isEmpty() ? QStringLiteral("none") : on.join(QLatin1String(", ")),
                 off.isEmpty() ? QStringLiteral("none") : off.join(QLatin1String(", ")));
    }
};

// What QCOMPARE prints for ControlStates.
inline char* toString(const ControlStates& states) {
    return qstrdup(qPrintable(states.toString()));
}

// The session's states as the tests expect them, apart from the program's own table.
inline const ControlStates kSelecting =
    ControlStates::on({&ControlStates::cboCultivos, &ControlStates::txtBuscar,
                       &ControlStates::cmdBuscar, &ControlStates::cmdQuitar});
inline const ControlStates kChosen = ControlStates::on(
    {&ControlStates::cboCultivos, &ControlStates::txtBuscar, &ControlStates::cmdBuscar,
     &ControlStates::cmdQuitar, &ControlStates::cmdListo});
inline const ControlStates kReady = ControlStates::on({&ControlStates::cmdInicio});
inline const ControlStates kRunning = ControlStates::on(
    {&ControlStates::cmdModifica, &ControlStates::cmdDetener, &ControlStates::tmrTCult});
inline const ControlStates kEnded = ControlStates::on({&ControlStates::cmdListo});
// Stopped in a run: entries may go and the list be confirmed, none added.
inline const ControlStates kStopped = ControlStates::on(
    {&ControlStates::cboCultivos, &ControlStates::cmdQuitar, &ControlStates::cmdListo});

// What a station window is started with: the line, the catalogue, the gate,
// the scripted boxes, the settings, and the program's ends, caught.
struct StationParts {
    StationParts() {
        settings.serialPort = pty.slavePath();
        settings.tcpPort = 0;
        settings.cataloguePath = catalogue.path();
        // The consoles connect over loopback; the real interfaces change nothing.
        settings.allowed.setOwnAddresses([] {
            return QList<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
        });
        platform::setProgramEndHandler([this](int code) { endCodes.push_back(code); });
    }
    ~StationParts() { platform::setProgramEndHandler({}); }
    StationParts(const StationParts&) = delete;
    StationParts& operator=(const StationParts&) = delete;

    TempCatalogue catalogue;
    PtyPair pty;
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs{gate};
    platform::StationSettings settings;  // what the next load is given
    std::vector<int> endCodes;
};

class StationFixture : public StationParts {
  public:
    // Changes to the settings, made before the first load.
    using Settings = std::function<void(platform::StationSettings&)>;

    explicit StationFixture(const Settings& change = {}) {
        if (change)
            change(settings);
        load();
    }
    // serialPath: another line than the fixture's own pair.
    explicit StationFixture(const QString& serialPath)
        : StationFixture([&](platform::StationSettings& s) { s.serialPort = serialPath; }) {}
    ~StationFixture() { window.reset(); }

    // The one way a test starts a station window: a fresh window on the
    // settings, as after closing and opening the station window again.
    bool load() {
        window.reset();
        window = std::make_unique<frmriego>(settings, dialogs);
        window->tmrTCult->installEventFilter(&countdownBlocker);
        loaded = window->Form_Load();
        // The failed check that follows then says why, in the program's words.
        if (!loaded)
            qWarning("the station window did not load: %s",
                     qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
        return loaded;
    }

    frmriego& w() { return *window; }

    // --- the catalogue file ---
    int tiempo(const QString& crop) {
        QVariant value;
        execOnCatalogue(catalogue.path(),
                        QStringLiteral("SELECT tiempo FROM cultivo WHERE nombre = ?"), {crop},
                        &value);
        return value.isValid() ? value.toInt() : -99999;
    }
    bool setTiempo(const QString& crop, int hours) {
        return execOnCatalogue(catalogue.path(),
                               QStringLiteral("UPDATE cultivo SET tiempo = ? WHERE nombre = ?"),
                               {hours, crop});
    }
    bool removeCrop(const QString& crop) {
        return execOnCatalogue(catalogue.path(),
                               QStringLiteral("DELETE FROM cultivo WHERE nombre = ?"), {crop});
    }

    // --- driving the window as the operator does ---
    void choose(const QString& crop) {
        const int index = window->cboCultivos->findText(crop);
        window->cboCultivos->setCurrentIndex(index);
        window->cboCultivos_Click();
    }
    void chooseAll(const QStringList& crops) {
        for (const QString& crop : crops)
            choose(crop);
    }
    void search(const QString& typed) {
        window->txtBuscar->setText(typed);
        window->cmdBuscar_Click();
    }
    void select(int entry) { window->lstRegar->setCurrentRow(entry); }
    void setWells(const std::array<int, 4>& values) {
        const std::array<QCheckBox*, 4> wells{window->chkp0, window->chkp1, window->chkp2,
                                              window->chkp3};
        for (size_t i = 0; i < 4; ++i)
            platform::setCheckBoxValue(*wells[i], values[i]);
    }
    // The confirmation and the start, as the remote "inicio" runs them.
    void confirmAndStart() {
        window->cmdListo_Click();
        window->cmdInicio_Click();
    }
    // A real timeout of the countdown timer, through whatever it is wired to.
    void realCountdownTick() {
        countdownBlocker.pass = true;
        QTimerEvent event(window->tmrTCult->timerId());
        QCoreApplication::sendEvent(window->tmrTCult, &event);
        countdownBlocker.pass = false;
    }

    // --- what the window shows ---
    QStringList list() const { return window->irrigationList(); }
    QString hours(int slot) const { return window->lblTCul[size_t(slot)]->text(); }
    bool finishedLook(int slot) const {
        const size_t i = size_t(slot);
        return !window->lblrtermino[i]->isHidden() && window->lblTVisual[i]->isHidden() &&
               window->lblTCul[i]->isHidden() && window->lblhrs[i]->isHidden() &&
               window->lblRegandose[i]->isHidden();
    }
    bool wateringLook(int slot) const {
        const size_t i = size_t(slot);
        return window->lblrtermino[i]->isHidden() && !window->picCult[i]->isHidden() &&
               !window->lblTVisual[i]->isHidden() && !window->lblTCul[i]->isHidden() &&
               !window->lblhrs[i]->isHidden() && !window->lblRegandose[i]->isHidden() &&
               window->lblTVisual[i]->isEnabled() && window->lblTCul[i]->isEnabled();
    }
    bool slotUntouched(int slot) const {
        const size_t i = size_t(slot);
        return window->picCult[i]->isHidden() && window->lblTVisual[i]->isHidden() &&
               window->lblTCul[i]->isHidden() && window->lblhrs[i]->isHidden() &&
               window->lblRegandose[i]->isHidden() && window->lblrtermino[i]->isHidden();
    }
    bool hasPicture(int slot) const { return !window->picCult[size_t(slot)]->pixmap().isNull(); }
    // The check boxes' Value, grayed (2) included.
    std::array<int, 4> wells() const {
        const frmriego& f = *window;
        return {platform::checkBoxValue(*f.chkp0), platform::checkBoxValue(*f.chkp1),
                platform::checkBoxValue(*f.chkp2), platform::checkBoxValue(*f.chkp3)};
    }

    ControlStates controls() const {
        const frmriego& f = *window;
        ControlStates states;
        states.cboCultivos = f.cboCultivos->isEnabled();
        states.txtBuscar = f.txtBuscar->isEnabled();
        states.cmdBuscar = f.cmdBuscar->isEnabled();
        states.cmdQuitar = f.cmdQuitar->isEnabled();
        states.cmdListo = f.cmdListo->isEnabled();
        states.cmdInicio = f.cmdInicio->isEnabled();
        states.cmdModifica = f.cmdModifica->isEnabled();
        states.cmdDetener = f.cmdDetener->isEnabled();
        states.tmrTCult = f.tmrTCult->isActive();
        return states;
    }

    // Everything a session can change, to show that something changed nothing.
    QStringList snapshot() const {
        const frmriego& f = *window;
        QStringList out{controls().toString(), list().join(u','),   QString::number(f.numCultivos),
                        f.lbltriego->text(),   f.txtBuscar->text(), f.cboCultivos->currentText()};
        for (int v : wells())
            out << QString::number(v);
        for (const QCheckBox* c : {f.chkp0, f.chkp1, f.chkp2, f.chkp3})
            out << QString::number(c->isEnabled());
        for (size_t i = 0; i < 8; ++i) {
            out << f.lblTCul[i]->text()
                << QStringLiteral("%1%2%3%4%5%6")
                       .arg(f.picCult[i]->isHidden())
                       .arg(f.lblTVisual[i]->isHidden())
                       .arg(f.lblTCul[i]->isHidden())
                       .arg(f.lblhrs[i]->isHidden())
                       .arg(f.lblRegandose[i]->isHidden())
                       .arg(f.lblrtermino[i]->isHidden());
        }
        return out;
    }

    // --- the other end of the serial line ---
    // The next whole frame (up to and including its "@"), or what arrived
    // before the time ran out.
    QByteArray readFrame(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            received_ += pty.readAvailable();
            const qsizetype end = received_.indexOf('@');
            if (end >= 0) {
                const QByteArray frame = received_.left(end + 1);
                received_.remove(0, end + 1);
                return frame;
            }
            if (clock.elapsed() > timeoutMs) {
                const QByteArray partial = received_;
                received_.clear();
                return partial;
            }
        }
    }
    // Whatever the station has written that no readFrame took: once the port
    // has handed all it holds to the line, all of it is there to read.
    QByteArray unreadBytes() {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            received_ += pty.readAvailable();
        } while (window->Comm1->port()->bytesToWrite() > 0 && clock.elapsed() < 5000);
        received_ += pty.readAvailable();
        QByteArray out = received_;
        received_.clear();
        return out;
    }

    TickBlocker countdownBlocker;
    std::unique_ptr<frmriego> window;
    bool loaded = false;

  private:
    QByteArray received_;
};

// A box as a compact text, for comparing the order of boxes:
// "I:prompt|title", "M:text|style|title" or "B".
inline QStringList boxTexts(const platform::ScriptedDialogs& dialogs) {
    QStringList out;
    for (const auto& box : dialogs.boxes()) {
        switch (box.kind) {
            case platform::ScriptedDialogs::Kind::Input:
                out << QStringLiteral("I:%1|%2").arg(box.text, box.title);
                break;
            case platform::ScriptedDialogs::Kind::Message:
                out << QStringLiteral("M:%1|%2|%3").arg(box.text).arg(box.style).arg(box.title);
                break;
            case platform::ScriptedDialogs::Kind::Beep:
                out << QStringLiteral("B");
                break;
        }
    }
    return out;
}
