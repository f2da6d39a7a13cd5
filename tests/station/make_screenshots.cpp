// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test: draws the station window during a run with a tall and a wide
// picture, and the project message, into PNG files for the documentation.
// Run headless: QT_QPA_PLATFORM=offscreen station_screenshots OUTPUT_FOLDER
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    StationFixture f;
    if (!f.loaded) {
        std::fprintf(stderr, "the station window did not load\n");
        return 1;
    }
    f.w().clock = [] { return QTime(10, 30, 0); };
    // piña is tall (73 x 110), LECHUGA and fresa wide (134 x 101, 98 x 74).
    f.chooseAll({QStringLiteral("PIÑA"), QStringLiteral("FRESA"), QStringLiteral("UVA")});
    f.search(QStringLiteral("lechuga"));
    f.confirmAndStart();
    f.w().tmrControlTiempo_Timer();
    f.w().show();
    QCoreApplication::processEvents();
    bool ok = f.w().grab().save(folder + QStringLiteral("/tormelo-riego-imagenes.png"));

    f.w().mnuAyuda_AcercadelProyecto->trigger();
    const QString text = f.dialogs.boxes().back().text;
    platform::QtDialogs real(f.gate);
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QCoreApplication::processEvents();
            ok = box->grab().save(folder + QStringLiteral("/tormelo-comentario.png")) && ok;
            box->close();
        }
    });
    real.message(text);
    return ok ? 0 : 1;
}
