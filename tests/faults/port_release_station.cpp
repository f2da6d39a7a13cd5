// SPDX-License-Identifier: GPL-3.0-or-later
// The station program as it runs, with scripted boxes: the main window opens
// the station window on the given port, then the program ends the way asked.
//
// Usage: port_release_station WAY CATALOGUE PORT
// WAY: boton (the station window's "&Salir de la Ejecucion"), menu (the main
// window's "Salir"), cerrar (every window closed, the loop left), senal
// (waits for a signal), arranque (the catalogue fails after the port opened).
// Prints "R" once the station window holds its port, then waits for a line on
// standard input before ending (except senal and arranque).
#include "platform/program/program_end.h"
#include "station/frmriego.h"
#include "station/mdiprincipal.h"
#include "tests/support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WAY CATALOGUE PORT\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::endProgramOnSignals();  // as the real program does
    const QByteArray way = argv[1];
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    platform::StationSettings settings;
    settings.cataloguePath = QString::fromLocal8Bit(argv[2]);
    settings.serialPort = QString::fromLocal8Bit(argv[3]);
    settings.tcpPort = 0;
    MDIPrincipal main(settings, dialogs);
    main.show();
    main.mnuArchivo_Iniciar->trigger();  // a failing load ends the program here
    if (!main.stationWindow()) {
        std::fprintf(stderr, "no station window\n");
        return 3;
    }
    std::printf("R\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[16];
        [[maybe_unused]] const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (way == "boton")
            main.stationWindow()->cmdSalir->click();
        else if (way == "menu")
            main.mnuArchivo_Salir->trigger();
        else if (way == "cerrar")
            QApplication::closeAllWindows();
    });
    app.exec();
    // Only the quitting itself may have closed the port: nothing is torn down.
    std::fflush(nullptr);
    std::_Exit(0);
}
