// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the catalogue: the connection, the file's form, and what the
// station reports of it.
#include "station/catalogue/catalogue.h"

#include "station/catalogue/schema.h"
#include "station/catalogue/sql.h"

#include <QDir>
#include <QElapsedTimer>

using catalogue::Trouble;

Catalogue::Catalogue(const QString& path) : connection_(path) {}

std::unique_ptr<Catalogue> Catalogue::open(const QString& path, QString* error,
                                           const CatalogueOptions& options) {
    // If opening fails, this pointer destroys the half-opened object on return, and the
    // connection's destructor closes the database.
    std::unique_ptr<Catalogue> opened(new Catalogue(path));
    const Trouble trouble = opened->openFile(options);
    if (trouble.any()) {
        if (error) {
            *error = catalogue::openFailure(path, trouble.cause);
        }
        return nullptr;
    }
    return opened;
}

// The connection, the table's form, the file made ready and the names that
// cannot be looked up, in that order.
Trouble Catalogue::openFile(const CatalogueOptions& options) {
    Trouble trouble = connection_.open();
    if (trouble.any()) {
        return trouble;
    }
    if (options.whileSlow) {
        QElapsedTimer opening;
        opening.start();
        // The handler refers to the caller's options, so it must not outlive this call. The timer
        // is copied with its start time already set. Once slowAfterMs has passed, each further
        // progress call runs whileSlow again, not just the first.
        connection_.database().setProgress([&options, opening] {
            if (opening.hasExpired(options.slowAfterMs)) {
                options.whileSlow();
            }
        });
    }
    catalogue::Form form;
    trouble = catalogue::readForm(connection_.database(), &form);
    if (!trouble.any()) {
        // Taken before the file is prepared: if preparing changes its size or times, the next
        // check sees a different stamp and only makes SQLite drop its cached pages. A different
        // device or inode is what counts as a replaced file.
        trouble = connection_.noteIdentity();
    }
    if (!trouble.any()) {
        // The form goes in by pointer, so folded_ is read from it only afterwards.
        catalogue::prepareFile(connection_, connection_.onNetworkFileSystem(options), &form);
        folded_ = form.folded;
        trouble = catalogue::readRefusedNames(connection_.database(), form, &namesRefused_);
    }
    // Reached on success and failure alike once the handler is set, as no return lies between.
    connection_.database().setProgress({});
    return trouble;
}

QString Catalogue::journalMode() {
    QStringList mode;
    connection_.database().column(catalogue::sql::kJournalMode, &mode);
    // An empty list gives an empty string here.
    return mode.value(0).toLower();
}

QString Catalogue::namesRefusedReport() const {
    if (namesRefused_.isEmpty()) {
        return QString();
    }
    QStringList quoted;
    for (const QString& name : namesRefused_) {
        quoted << QStringLiteral("\"%1\"").arg(name);
    }
    // Both values go in with one arg call, so a path that itself contains "%2" is kept as it is
    // and does not receive the names.
    return QStringLiteral(
               "El catálogo de cultivos \"%1\" tiene cultivos cuyo nombre lleva \"#\" "
               "o \"@\", que la línea de estado no puede enviar: %2. Esos cultivos no "
               "se pueden elegir; corrija sus nombres en el catálogo.")
        .arg(QDir::toNativeSeparators(path()), quoted.join(QStringLiteral(", ")));
}
