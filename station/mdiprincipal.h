// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: a frame whose only job is its menu. It opens the station,
// help and about windows, each a top-level window of its own, one copy each.
#pragma once

#include "station/options.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMenu;
class frmAcerca;
class frmAyuda;
class frmConsolaWeb;
class frmriego;

namespace platform {
class Dialogs;
}

class MDIPrincipal : public QMainWindow {
    Q_OBJECT
  public:
    MDIPrincipal(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                 QWidget* parent = nullptr);
    ~MDIPrincipal() override;

    QMenu* mnuArchivo = nullptr;
    QAction* mnuArchivo_Iniciar = nullptr;
    QAction* mnuArchivo_Salir = nullptr;
    QMenu* mnuAyuda = nullptr;
    QAction* mnuAyuda_ComoIniciar = nullptr;
    QAction* mnuAyuda_Acerca = nullptr;
    QAction* mnuAyuda_ConsolaWeb = nullptr;  // only with the web console on

    void mnuArchivo_Iniciar_Click();
    void mnuArchivo_Salir_Click();
    void mnuAyuda_ComoIniciar_Click();
    void mnuAyuda_Acerca_Click();
    void mnuAyuda_ConsolaWeb_Click();

    // The windows as they stand; null when not loaded.
    frmriego* stationWindow() const;
    frmAyuda* helpWindow() const;
    frmAcerca* aboutWindow() const;

  private:
    platform::StationSettings settings_;
    platform::Dialogs& dialogs_;
    QMdiArea* workspace_ = nullptr;
    QPointer<frmriego> station_;
    QPointer<frmAyuda> help_;
    QPointer<frmAcerca> about_;
    QPointer<frmConsolaWeb> webAddress_;
};
