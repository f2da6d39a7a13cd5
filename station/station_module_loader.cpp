// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_module_loader.h"

#include "platform/widgets/dialogs.h"

#include <QCoreApplication>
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
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(SARVELO_STATION_MODULE_FILE));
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
    const QString path = stationModulePath();
    // An absolute path: the loader looks in that folder alone. Every symbol
    // resolved at once, so that a module of another build is refused here and
    // not halfway through the window.
    if (!loader.isLoaded()) {
        loader.setFileName(path);
        loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    }
    if (auto* module = qobject_cast<Module*>(loader.instance()))
        return module;
    *error = problem(path, loader.errorString().isEmpty()
                               ? QStringLiteral("no es el módulo de esta versión de Tormelo")
                               : loader.errorString());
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
