// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window asks of the station window's module (tormelo_station.so
// beside the program). The module holds the station window and all that only it
// needs: the catalogue (Qt SQL, SQLite), the serial line (Qt Serial Port), the
// console server and the crop pictures. It is loaded when the operator first
// opens the station window, so the main window alone maps none of them. What
// the two share (the gate, the ports closed at the end, the dialogs) is the
// program's: the module takes it from Tormelo, which exports it.
#pragma once

#include <QtPlugin>

class QWidget;

namespace platform {
class Dialogs;
struct StationSettings;
}  // namespace platform

namespace station {

class Module {
  public:
    virtual ~Module() = default;
    // The station window, loaded (station_window.h).
    virtual QWidget* openStationWindow(const platform::StationSettings& settings,
                                       platform::Dialogs& dialogs) = 0;
};

}  // namespace station

#define SARVELO_STATION_MODULE_IID "org.sarvelo.Tormelo.StationModule/1"
Q_DECLARE_INTERFACE(station::Module, SARVELO_STATION_MODULE_IID)
