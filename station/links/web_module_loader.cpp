// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/links/web_module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace web {

QString webModulePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(SARVELO_WEB_MODULE_FILE));
}

Module* webModule(QString* error) {
    // Never unloaded: the console it made and its pictures live to the end.
    static QPluginLoader loader;
    const QString path = webModulePath();
    // An absolute path: the loader looks in that folder alone.
    if (!loader.isLoaded())
        loader.setFileName(path);
    if (auto* module = qobject_cast<Module*>(loader.instance()))
        return module;
    *error = QStringLiteral(
                 "No se puede abrir la consola web: falta su módulo %1 o no sirve (%2). "
                 "Instale otra vez el paquete sarvelo (o compile Tormelo entero), o arranque "
                 "sin --web-port ni «web-port = N» en tormelo.conf.")
                 .arg(QDir::toNativeSeparators(path),
                      loader.errorString().isEmpty()
                          ? QStringLiteral("no es el módulo de esta versión de Tormelo")
                          : loader.errorString());
    return nullptr;
}

}  // namespace web
