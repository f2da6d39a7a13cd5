// SPDX-License-Identifier: GPL-3.0-or-later
// Dorvex: watches the serial line for the station's status frames.
#include "monitor/Form1.h"

#include "platform/program/program_end.h"
#include "platform/program/program_start.h"
#include "platform/serial/serial_line_opener.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"

#include <QApplication>

int main(int argc, char** argv) {
    int exitCode = 0;
    const auto settings = platform::readSettings(QStringLiteral("Dorvex"), argc, argv,
                                                 &platform::parseMonitorArguments, &exitCode);
    if (!settings)
        return exitCode;

    QApplication app(argc, argv);
    platform::setUpApplication(QStringLiteral("Dorvex"));
    // A signal closes the serial port, and so releases its lock, before the end.
    platform::endProgramOnSignals();
    // The port opens while the window is built; the window waits for it.
    platform::SerialLineOpener line(settings->serialPort);
    platform::QtDialogs dialogs(platform::EventGate::instance());
    Form1 form(*settings, dialogs);
    // A port that cannot be opened has been reported; the window never shows.
    if (!form.Form_Load(line))
        return 1;
    form.show();
    return QApplication::exec();
}
