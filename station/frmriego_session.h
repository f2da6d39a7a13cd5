// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the session handlers of frmriego (selection, run,
// time change, serial link). Not part of the window's interface.
#pragma once

#include "platform/program/program_end.h"
#include "platform/widgets/dialogs.h"
#include "station/catalogue/catalogue.h"

namespace session {

// A failed catalogue lookup shown to the operator: one that lasts (the
// catalogue refuses for good) ends the program, *ended is then true and the
// caller returns at once; one that passes (another program holds the file, a
// name no crop may have) is only told, and the caller goes on.
inline LookupResult told(LookupResult record, platform::Dialogs& dialogs, bool* ended) {
    if (record.isFailed() && record.lasting()) {
        dialogs.message(record.message(), platform::kCritical);
        *ended = true;
        platform::endProgram(1);
    } else if (record.isFailed()) {
        dialogs.message(record.message(), platform::kExclamation);
    }
    return record;
}

// Catalogue lookup as the handlers use it, its failure told.
inline LookupResult lookupCrop(Catalogue* catalogue, const QString& name,
                               platform::Dialogs& dialogs, bool* ended) {
    *ended = false;
    if (!catalogue)
        return LookupResult::notFound();
    return told(catalogue->lookup(name), dialogs, ended);
}

}  // namespace session
