// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/module_loader.h"

#include "platform/program/program_module.h"

#include <QDir>
#include <QPluginLoader>

namespace web {

// Finds the web console's plugin beside the program and hands out its Module interface. One loader
// serves every call; on failure *error, which must not be null, gets the path and the loader's
// reason.
QString webModulePath() {
    return platform::moduleBesideProgram(QStringLiteral(SARVELO_WEB_MODULE_FILE));
}

Module* webModule(QString* error) {
    // Never unloaded: the console it made and its pictures live to the end.
    static QPluginLoader loader;
    QString why;
    // A plugin that loads but does not offer the Module interface makes the cast null and ends in
    // the error too.
    if (auto* module = qobject_cast<Module*>(
            platform::loadModule(loader, QStringLiteral(SARVELO_WEB_MODULE_FILE), &why)))
        return module;
    *error = QStringLiteral(
                 "No se puede abrir la consola web: falta su módulo %1 o no sirve (%2). "
                 "Instale el paquete sarvelo-web (o compile Tormelo entero), o arranque "
                 "sin --web-port ni «web-port = N» en tormelo.conf.")
                 .arg(QDir::toNativeSeparators(webModulePath()), why);
    return nullptr;
}

}  // namespace web
