// SPDX-License-Identifier: GPL-3.0-or-later
// Finds and loads the station window's module: only from the program's own
// folder (the build's bin/, or lib/sarvelo/ where it is installed), never from
// the current folder or a search path another user could put a file in.
#pragma once

#include "station/station_module.h"

#include <QString>

namespace station {

// Where the module must be: beside the running program. Needs the application
// object.
QString stationModulePath();

// Empty if the module's file is there; otherwise, in Spanish, what is missing
// and what to do. A look at the path only: the start refuses a broken
// installation at once, without loading what the main window does not need.
QString missingStationModule();

// The module, loaded on first use and kept to the end. nullptr if it cannot
// be loaded, *error then saying in Spanish what is missing and what to do.
Module* stationModule(QString* error);

// The main window's opener of the station window for Tormelo: through the
// module; if it cannot be loaded, its error box and nullptr.
QWidget* openStationWindowFromModule(const platform::StationSettings& settings,
                                     platform::Dialogs& dialogs);

}  // namespace station
