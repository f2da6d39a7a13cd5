// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_module.h"

#include "platform/program/program_folder.h"

#include <QDir>
#include <QPluginLoader>

namespace platform {

QString moduleBesideProgram(const QString& fileName) {
    return QDir(programFolder()).filePath(fileName);
}

QObject* loadModule(QPluginLoader& loader, const QString& fileName, QString* why) {
    // An absolute path: the loader looks in that folder alone.
    if (!loader.isLoaded()) {
        loader.setFileName(moduleBesideProgram(fileName));
        loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    }
    QObject* root = loader.instance();
    // Also for a root that is not the module asked for, which only the caller
    // can tell.
    *why = root || loader.errorString().isEmpty()
               ? QStringLiteral("no es el módulo de esta versión de Tormelo")
               : loader.errorString();
    return root;
}

}  // namespace platform
