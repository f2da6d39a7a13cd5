// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's error texts in the programs' language: the C
// library speaks the user's locale, which on a farm computer is often
// English even when the programs speak Spanish.
#pragma once

#include <QFileDevice>
#include <QString>

namespace platform {

// errnum's cause in Spanish ("no hay permiso"), or the system's own text
// where the table has none.
QString systemErrorText(int errnum);

// The same for what a QFile reports after a failed open, read or write:
// errno where it is still known, else Qt's own word for the error class.
QString fileErrorText(const QFileDevice& file, int errnum);

// The user name of the account uid (getpwuid), or its number where the
// system knows no name for it: how a message names the owner of a file.
QString accountName(uint uid);

}  // namespace platform
