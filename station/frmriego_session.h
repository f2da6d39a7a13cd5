// Small helpers shared by the session handlers of frmriego (selection, run,
// time change, serial link). Not part of the window's interface.
#pragma once

#include "catalogue.h"
#include "dialogs.h"
#include "program_end.h"

#include <QListWidget>

#include <algorithm>
#include <optional>

namespace session {

// The listed slots: the list never holds more than eight entries, but a slot
// index past the control arrays must never be formed from it.
inline int slotCount(const QListWidget& list) {
    return std::min(list.count(), 8);
}

// Catalogue lookup as the handlers use it. A catalogue that fails (not a crop
// that is missing) shows the component's error and ends the program; *ended is
// then true and the caller returns at once.
inline std::optional<CropRecord> lookupCrop(Catalogue* catalogue, const QString& name,
                                            platform::Dialogs& dialogs, bool* ended) {
    *ended = false;
    if (!catalogue)
        return std::nullopt;
    QString error;
    auto record = catalogue->lookup(name, &error);
    if (!record && !error.isEmpty()) {
        dialogs.message(error, platform::kCritical);
        *ended = true;
        platform::endProgram(1);
    }
    return record;
}

}  // namespace session
