// SPDX-License-Identifier: GPL-3.0-or-later
// The station module's entry: the one object the main window's loader asks
// for, which opens the station window.
#include "station/station_module.h"
#include "station/station_window.h"

#include <QObject>

namespace station {

class StationModulePlugin : public QObject, public Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SARVELO_STATION_MODULE_IID)
    Q_INTERFACES(station::Module)
  public:
    QWidget* openStationWindow(const platform::StationSettings& settings,
                               platform::Dialogs& dialogs) override {
        return station::openStationWindow(settings, dialogs);
    }
};

}  // namespace station

#include "station_module_plugin.moc"
