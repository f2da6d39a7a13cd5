// SPDX-License-Identifier: GPL-3.0-or-later
// The main window where frmriego is linked in (the tests and drivers): it opens
// the station window itself, and knows that window's type.
#include "station/frmriego.h"
#include "station/mdiprincipal.h"
#include "station/station_window.h"

MDIPrincipal::MDIPrincipal(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                           QWidget* parent)
    : MDIPrincipal(settings, dialogs, &station::openStationWindow, parent) {}

frmriego* MDIPrincipal::stationWindow() const {
    return qobject_cast<frmriego*>(station_.data());
}
