// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's form as the station finds it at opening, and what a file
// it may change gets: write-ahead mode, the folded names, the name checks and
// the index of names that break frames. The SQL texts are in
// station/catalogue/sql.h.
#pragma once

#include "station/catalogue/connection.h"
#include "station/catalogue/database.h"
#include "station/catalogue/failures.h"

#include <QStringList>

namespace catalogue {

struct Form {
    bool folded = false;  // the table has the folded names' column
    QStringList kept;     // the names of its indexes and triggers
    bool keeps(const char* name) const { return kept.contains(QLatin1String(name)); }
};

// Checks that the file has the table and its fields, and reads its form.
Trouble readForm(Database& db, Form* form);

// Write-ahead mode (unless rollbackOnly), the upgrade of an older form, the
// indexes and triggers every file keeps, and the folded names, on a file the
// station may change. Each step is skipped when it cannot be done now
// (another program holds the file, a folder that takes no new files): the
// catalogue works without, only less well, and the next opening tries again.
// *form says what the file has afterwards.
void prepareFile(Connection& connection, bool rollbackOnly, Form* form);

// Names written before the schema refused them: reported, never looked up.
Trouble readRefusedNames(Database& db, const Form& form, QStringList* names);

}  // namespace catalogue
