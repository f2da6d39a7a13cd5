// SPDX-License-Identifier: GPL-3.0-or-later
// A station that does nothing but time changes, for being killed: it loads the
// station window on the given catalogue, starts a run of the eight fixed crops
// and then changes the hours of one slot after another through the window's
// own time change, answering its input boxes from a script.
//
// Usage: fault_time_changer CATALOGUE PORT FIRST-CHANGE [COUNT [go]]
// PORT is the test's: a killed changer cannot clean up a line of its own.
// On standard output, each line written whole: "R" once running, then
// "B i" before change i and "D i" once it has returned. With "go", the
// changes wait for a byte on standard input after "R".
#include "station/frmriego.h"
#include "tests/faults/time_change_sequence.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void say(const char* format, long long value = 0) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, format, value);
    if (::write(STDOUT_FILENO, line, size_t(n)) != n)
        std::_Exit(4);
}

[[noreturn]] void failWith(const platform::ScriptedDialogs& dialogs, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what,
                 qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
    std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CATALOGUE PORT FIRST-CHANGE [COUNT [go]]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long first = std::atoll(argv[3]);
    const long long count = argc > 4 ? std::atoll(argv[4]) : -1;
    const bool waitForGo = argc > 5 && std::strcmp(argv[5], "go") == 0;

    platform::EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    platform::StationSettings settings;
    settings.serialPort = QString::fromLocal8Bit(argv[2]);
    settings.tcpPort = 0;
    settings.cataloguePath = QString::fromLocal8Bit(argv[1]);
    frmriego station(settings, dialogs);
    if (!station.Form_Load())
        failWith(dialogs, "load");
    for (const QString& crop : time_changes::crops()) {
        station.cboCultivos->setCurrentIndex(station.cboCultivos->findText(crop));
        station.cboCultivos_Click();
    }
    station.cmdListo_Click();
    station.cmdInicio_Click();
    if (!dialogs.boxes().empty())
        failWith(dialogs, "start");
    say("R\n");
    char go = 0;
    if (waitForGo && ::read(STDIN_FILENO, &go, 1) != 1)
        return 0;

    // No event loop runs: no countdown tick can finish a slot meanwhile.
    for (long long i = first; count < 0 || i < first + count; ++i) {
        dialogs.answer(QString::number(time_changes::slotOf(i) + 1));
        dialogs.answer(QString::number(time_changes::hoursOf(i)));
        say("B %lld\n", i);
        station.cmdModifica_Click();
        if (dialogs.boxes().size() != 2)
            failWith(dialogs, "change");
        dialogs.clear();
        say("D %lld\n", i);
    }
    return 0;
}
