// SPDX-License-Identifier: GPL-3.0-or-later
// The station window as the main window opens it, where frmriego is linked in:
// Tormelo's module, and the tests and drivers that link station_core.
#pragma once

class QWidget;

namespace platform {
class Dialogs;
struct StationSettings;
}  // namespace platform

namespace station {

// A new station window, loaded (Form_Load) and deleted when closed; nullptr
// if its load failed: its error has then been shown and what it held is gone.
QWidget* openStationWindow(const platform::StationSettings& settings, platform::Dialogs& dialogs);

}  // namespace station
