// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_window.h"

#include "station/frmriego.h"

namespace station {

QWidget* openStationWindow(const platform::StationSettings& settings, platform::Dialogs& dialogs) {
    auto* window = new frmriego(settings, dialogs);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Form_Load()) {
        // Never shown half-loaded; what it holds goes with it.
        delete window;
        return nullptr;
    }
    return window;
}

}  // namespace station
