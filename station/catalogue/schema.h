// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's form as the station finds it at opening, and what a file
// it may change gets: write-ahead mode, the folded names and the name checks.
// The SQL texts are in station/catalogue/sql.h.
#pragma once

#include "station/catalogue/connection.h"
#include "station/catalogue/failures.h"

#include <QStringList>

namespace catalogue {

// Checks that the file has the table and its fields; *folded says whether it
// has the folded names' column.
Trouble readForm(const QSqlDatabase& db, bool* folded);

// Write-ahead mode (unless rollbackOnly) and the folded names, on a file the
// station may change. Each step is skipped when it cannot be done now
// (another program holds the file, a folder that takes no new files): the
// catalogue works without, only less well, and the next opening tries again.
// Returns whether the table has the folded names' column now.
bool prepareFile(Connection& connection, bool rollbackOnly, bool folded);

// Names written before the schema refused them: reported, never looked up.
Trouble readRefusedNames(const QSqlDatabase& db, QStringList* names);

}  // namespace catalogue
