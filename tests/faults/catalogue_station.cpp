// SPDX-License-Identifier: GPL-3.0-or-later
// The station program on a catalogue that other programs use too, driven line
// by line from standard input: the main window opens the station window, a run
// of the given crops starts, and then each line is one thing the operator or
// the console does.
//
// Usage: catalogue_station CATALOGUE PORT CROP...
// Lines: "cambio SLOT HOURS" (a time change through the window), "inicio" (a
// console's start), "salir" (the window's "&Salir de la Ejecucion"), "cerrar"
// (every window closed). After each of the first two it prints one line: the
// hours of the listed slots, then the texts of the boxes it raised, each after
// " | ". Prints "R" once running. The program ends as the real one does: the
// loop left, everything torn down; SIGTERM as the real one handles it.
#include "platform/program/program_end.h"
#include "station/frmriego.h"
#include "station/mdiprincipal.h"
#include "tests/support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace {

void report(frmriego& station, platform::ScriptedDialogs& dialogs) {
    QStringList parts;
    for (int i = 0; i < station.lstRegar->count(); ++i)
        parts << station.lblTCul[static_cast<size_t>(i)]->text();
    QString line = parts.join(QLatin1Char(' '));
    for (const QString& text : dialogs.messageTexts())
        line += QStringLiteral(" | ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    dialogs.clear();
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CATALOGUE PORT CROP...\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::endProgramOnSignals();  // as the real program does
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    platform::StationSettings settings;
    settings.cataloguePath = QString::fromLocal8Bit(argv[1]);
    settings.serialPort = QString::fromLocal8Bit(argv[2]);
    settings.tcpPort = 0;
    MDIPrincipal main(settings, dialogs);
    main.show();
    main.mnuArchivo_Iniciar->trigger();
    frmriego* station = main.stationWindow();
    if (!station) {
        std::fprintf(stderr, "no station window\n");
        return 3;
    }
    for (int i = 3; i < argc; ++i) {
        const QString crop = QString::fromLocal8Bit(argv[i]);
        station->cboCultivos->setCurrentIndex(station->cboCultivos->findText(crop));
        station->cboCultivos_Click();
    }
    station->cmdListo_Click();
    station->cmdInicio_Click();
    if (!dialogs.boxes().empty()) {
        std::fprintf(stderr, "start: %s\n", qPrintable(dialogs.messageTexts().join('\n')));
        return 3;
    }
    std::printf("R\n");
    std::fflush(stdout);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, int(n));
        int end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (words[0] == "cambio" && words.size() == 3) {
                dialogs.answer(QString::fromLatin1(words[1]));
                dialogs.answer(QString::fromLatin1(words[2]));
                station->cmdModifica_Click();
                report(*station, dialogs);
            } else if (words[0] == "inicio") {
                station->cmdListo_Click();
                station->cmdInicio_Click();
                report(*station, dialogs);
            } else if (words[0] == "salir") {
                station->cmdSalir->click();
            } else if (words[0] == "cerrar") {
                QApplication::closeAllWindows();
            }
        }
    });
    return app.exec();
}
