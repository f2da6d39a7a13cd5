// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_end.h"
#include "platform/program/program_start.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"
#include "station/mdiprincipal.h"
#include "station/web/start.h"

#include <QApplication>

// The settings are read and web::startUp() has its turn before any QApplication exists, so either
// can end the program with its own exit code and no window.
int main(int argc, char* argv[]) {
    int exitCode = 0;
    auto settings = platform::readSettings(QStringLiteral("Tormelo"), argc, argv,
                                           &platform::parseStationArguments, &exitCode);
    if (!settings)
        return exitCode;
    if (const auto ended = web::startUp(&*settings, argc, argv))
        return *ended;

    QApplication app(argc, argv);
    platform::setUpApplication(QStringLiteral("Tormelo"));
    // A signal closes the serial port, and so releases its lock, before the end.
    platform::endProgramOnSignals();
    // Declared before the main window, which keeps a reference to it: locals are destroyed in
    // reverse order, so the window goes first.
    platform::QtDialogs dialogs(platform::EventGate::instance());
    MDIPrincipal main(*settings, dialogs);
    main.showMaximized();
    return app.exec();
}
