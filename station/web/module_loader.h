// SPDX-License-Identifier: GPL-3.0-or-later
// Finds and loads the web console's module: only from the program's own
// folder (the build's bin/, or lib/sarvelo/ where it is installed), never
// from the current folder or a search path another user could put a file in.
#pragma once

#include "station/web/module.h"

#include <QString>

namespace web {

// Where the module must be: beside the running program. Needs the application
// object.
QString webModulePath();

// The module, loaded on first use and kept to the end. nullptr if it cannot
// be loaded, *error then saying in Spanish what is missing and what to do.
Module* webModule(QString* error);

}  // namespace web
