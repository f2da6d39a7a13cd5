// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mdiprincipal.h"

#include "platform/program/program_end.h"
#include "platform/widgets/window_look.h"
#include "station/frmacerca.h"
#include "station/frmayuda.h"
#include "station/frmconsolaweb.h"
#include "station/frmriego.h"

#include <QMdiArea>
#include <QMenuBar>

namespace {

// Builds the main window's menu and opens the other windows from it. Each menu action calls its
// handler, which reuses the window it already has or makes one, then brings it to the front. The
// windows are held in QPointers, which turn null when a window is destroyed, so the next click
// makes a new one.
void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Help and about: created on first use, gone when closed, never two.
template <typename Window>
void showSingle(QPointer<Window>& slot) {
    if (!slot) {
        slot = new Window;
        // Closing must delete the window, not just hide it: the deletion empties slot, and the
        // next opening starts afresh.
        slot->setAttribute(Qt::WA_DeleteOnClose);
        platform::centreOnScreen(*slot);
    }
    bringToFront(slot);
}

}  // namespace

MDIPrincipal::MDIPrincipal(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                           QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs) {
    setObjectName(QStringLiteral("MDIPrincipal"));
    setWindowTitle(QStringLiteral("SARVELO"));
    // Its background is the frame's workspace colour.
    workspace_ = new QMdiArea(this);
    workspace_->setObjectName(QStringLiteral("workspace"));
    setCentralWidget(workspace_);

    auto item = [this](QMenu* menu, const char* name, const QString& caption,
                       void (MDIPrincipal::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    mnuArchivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    mnuArchivo->setObjectName(QStringLiteral("mnuArchivo"));
    mnuArchivo_Iniciar = item(mnuArchivo, "mnuArchivo_Iniciar", QStringLiteral("Iniciar Sesion"),
                              &MDIPrincipal::mnuArchivo_Iniciar_Click);
    mnuArchivo_Salir = item(mnuArchivo, "mnuArchivo_Salir", QStringLiteral("Salir"),
                            &MDIPrincipal::mnuArchivo_Salir_Click);
    mnuAyuda = menuBar()->addMenu(QStringLiteral("A&yuda"));
    mnuAyuda->setObjectName(QStringLiteral("mnuAyuda"));
    mnuAyuda_ComoIniciar = item(mnuAyuda, "mnuAyuda_ComoIniciar", QStringLiteral("Como Iniciar"),
                                &MDIPrincipal::mnuAyuda_ComoIniciar_Click);
    mnuAyuda_Acerca = item(mnuAyuda, "mnuAyuda_Acerca", QStringLiteral("Acerca del proyecto"),
                           &MDIPrincipal::mnuAyuda_Acerca_Click);
    // A port the system picks is known only once the station window serves
    // it: the window could show no address.
    if (settings_.webPort.value_or(0) != 0)
        mnuAyuda_ConsolaWeb = item(mnuAyuda, "mnuAyuda_ConsolaWeb", QStringLiteral("Consola web"),
                                   &MDIPrincipal::mnuAyuda_ConsolaWeb_Click);
    // Measured once the menus are in it: the bar's height depends on them.
    resize(792, 546 + menuBar()->heightForWidth(792));
}

// The other windows are not children: they outlive this one when it closes.
MDIPrincipal::~MDIPrincipal() = default;

frmriego* MDIPrincipal::stationWindow() const {
    return station_;
}
frmAyuda* MDIPrincipal::helpWindow() const {
    return help_;
}
frmAcerca* MDIPrincipal::aboutWindow() const {
    return about_;
}

void MDIPrincipal::mnuArchivo_Iniciar_Click() {
    if (station_) {
        bringToFront(station_);
        return;
    }
    auto* window = new frmriego(settings_, dialogs_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Form_Load()) {
        // Never shown half-loaded; its error has been shown, and what it held
        // goes with it.
        delete window;
        platform::endProgram(1);
        return;
    }
    station_ = window;
    bringToFront(window);
}

void MDIPrincipal::mnuArchivo_Salir_Click() {
    platform::endProgram(0);
}

void MDIPrincipal::mnuAyuda_ComoIniciar_Click() {
    showSingle(help_);
}

void MDIPrincipal::mnuAyuda_Acerca_Click() {
    showSingle(about_);
}

void MDIPrincipal::mnuAyuda_ConsolaWeb_Click() {
    if (!webAddress_) {
        webAddress_ = new frmConsolaWeb(*settings_.webPort, settings_.webKey);
        webAddress_->setAttribute(Qt::WA_DeleteOnClose);
        platform::centreOnScreen(*webAddress_);
    }
    bringToFront(webAddress_);
}
