// SPDX-License-Identifier: GPL-3.0-or-later
// Crop names as the catalogue compares them.
#pragma once

#include <QString>

struct sqlite3;

namespace catalogue {

bool isAscii(const QString& text);

// A name as lookups compare it: composed, every letter folded.
QString foldName(const QString& name);

// "#" ends a crop and "@" a frame on the serial line.
bool breaksFrames(const QString& name);

// foldName as an SQL function of the connection, so the station can fill the
// folded names in one statement.
bool registerFoldFunction(sqlite3* db);

}  // namespace catalogue
