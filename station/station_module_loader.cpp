// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_module_loader.h"

#include "platform/program/program_module.h"
#include "platform/widgets/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace station {

namespace {

QString problem(const QString& path, const QString& why) {
    return QStringLiteral(
               "No se puede abrir la ventana de la estación: falta su módulo %1 o no "
               "sirve (%2). Instale otra vez el paquete sarvelo, o compile Tormelo "
               "entero.")
        .arg(QDir::toNativeSeparators(path), why);
}

}  // namespace

QString stationModulePath() {
    return platform::moduleBesideProgram(QStringLiteral(SARVELO_STATION_MODULE_FILE));
}

QString missingStationModule() {
    const QString path = stationModulePath();
    if (QFileInfo(path).isFile())
        return QString();
    return problem(path, QStringLiteral("no existe"));
}

Module* stationModule(QString* error) {
    // Never unloaded: the window it made lives to the end.
    static QPluginLoader loader;
    // Every symbol resolved at once, so that a module of another build is
    // refused here and not halfway through the window.
    QString why;
    if (auto* module = qobject_cast<Module*>(
            platform::loadModule(loader, QStringLiteral(SARVELO_STATION_MODULE_FILE), &why,
                                 QLibrary::ResolveAllSymbolsHint)))
        return module;
    *error = problem(stationModulePath(), why);
    return nullptr;
}

QWidget* openStationWindowFromModule(const platform::StationSettings& settings,
                                     platform::Dialogs& dialogs) {
    QString error;
    Module* module = stationModule(&error);
    if (!module) {
        dialogs.message(error, platform::kCritical);
        return nullptr;
    }
    return module->openStationWindow(settings, dialogs);
}

}  // namespace station
