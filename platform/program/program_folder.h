// SPDX-License-Identifier: GPL-3.0-or-later
// The folder the running program was started from, where its modules and
// shipped files are.
#pragma once

#include <QString>

namespace platform {

// Without trailing separator. Known before the application object is made:
// options are read, and the web module looked for, before there is one.
QString programFolder();

}  // namespace platform
