// SPDX-License-Identifier: GPL-3.0-or-later
// A part of a program built as a Qt plugin of its own, so that what only that
// part needs is loaded when it is first used. It is looked for only in the
// program's own folder (the build's bin/, or lib/sarvelo/ where it is
// installed), never in the current folder or a search path another user
// could put a file in.
#pragma once

#include <QLibrary>
#include <QString>

class QObject;
class QPluginLoader;

namespace platform {

// Where fileName must be: beside the running program.
QString moduleBesideProgram(const QString& fileName);

// The plugin's root object, loaded by loader from moduleBesideProgram(fileName)
// on first use and kept to the end (loader must live as long); nullptr if it
// cannot be loaded. *why says why it, or a root that is not the module the
// caller wants, is of no use.
QObject* loadModule(QPluginLoader& loader, const QString& fileName, QString* why,
                    QLibrary::LoadHints hints = {});

}  // namespace platform
