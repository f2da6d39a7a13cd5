// SPDX-License-Identifier: GPL-3.0-or-later
// The rule for a module, an optional part of a program built as a Qt plugin of
// its own (cmake/module.cmake), so that a program run without it maps none of
// what only it needs:
// - it is loaded only when the option that asks for it is given;
// - only from the program's own folder (the build's bin/, or lib/sarvelo/
//   where it is installed), never from the current folder or a search path
//   another user could put a file in;
// - it holds all it links and takes nothing from the program, which exports
//   nothing: its symbols are all bound as it loads, so that a file of another
//   build is refused then rather than halfway through (the test
//   module_rule_NAME checks every module's files).
#pragma once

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
QObject* loadModule(QPluginLoader& loader, const QString& fileName, QString* why);

}  // namespace platform
