// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the start-up, memory and idle figures of the three programs:
// the least a Qt Widgets program of this build costs with one window and a
// dozen plain controls. No menu, no timers, no ports.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Referencia"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Referencia"));
    auto* grid = new QGridLayout(&window);
    for (int row = 0; row < 4; ++row)
        grid->addWidget(new QLabel(QStringLiteral("Etiqueta %1").arg(row + 1)), row, 0);
    for (int row = 0; row < 4; ++row)
        grid->addWidget(new QPushButton(QStringLiteral("Boton %1").arg(row + 1)), row, 1);
    grid->addWidget(new QCheckBox(QStringLiteral("Casilla")), 4, 0);
    grid->addWidget(new QLineEdit, 4, 1);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")});
    grid->addWidget(list, 5, 0, 1, 2);
    auto* status = new QLabel(QStringLiteral("Estado"));
    grid->addWidget(status, 6, 0, 1, 2);
    // With a clock it sets apart what one label redrawn every second costs.
    QTimer clock;
    if (QApplication::arguments().contains(QStringLiteral("--reloj"))) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(18);
        status->setFont(font);
        QObject::connect(&clock, &QTimer::timeout, status, [status] {
            status->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        });
        clock.start(1000);
    }
    window.resize(400, 320);
    // Shown maximised it sets apart what a full-screen window costs by its size alone.
    if (QApplication::arguments().contains(QStringLiteral("--maximizada")))
        window.showMaximized();
    else
        window.show();
    return QApplication::exec();
}
