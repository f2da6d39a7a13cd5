// SPDX-License-Identifier: GPL-3.0-or-later
// Storing a changed irrigation time: one check of the file, then a write
// transaction that finds the crop, stores its hours and commits, waiting for
// another program's lock about one second in all.
#include "station/catalogue/catalogue.h"

#include "station/catalogue/statement.h"

#include "station/catalogue/names.h"

#include <QElapsedTimer>

using catalogue::Doing;
using catalogue::Statement;
using catalogue::Trouble;

namespace {

UpdateResult failedUpdate(const QString& path, const Trouble& trouble) {
    return UpdateResult::failed(catalogue::stepFailure(Doing::Writing, path, trouble),
                                !trouble.busy);
}

}  // namespace

UpdateResult Catalogue::updateTime(const QString& name, const QString& hoursText) {
    bool isNumber = false;
    const int hours = hoursText.trimmed().toInt(&isNumber);
    if (!isNumber || hours < -32768 || hours > 32767) {
        return failedUpdate(
            path(),
            Trouble{QStringLiteral("\"%1\" no es un número entero de horas").arg(hoursText)});
    }
    if (catalogue::breaksFrames(name)) {
        return UpdateResult::notFound();
    }
    const Trouble trouble = connection_.check(true);
    if (trouble.any()) {
        return failedUpdate(path(), trouble);
    }
    return updateChecked(name, hours);
}

// Begun as a write (see sql::kStatements.begin); the wait is one second in all, the
// commit's included. A transaction that stores nothing is rolled back.
UpdateResult Catalogue::updateChecked(const QString& name, int hours) {
    // This connection's own commits leave its data version as it was.
    remembered_.answers.clear();
    remembered_.dataVersion = -1;
    QElapsedTimer waited;
    waited.start();
    catalogue::Statements& statements = connection_.statements();
    if (!statements.begin.run({})) {
        const Trouble trouble = statements.begin.trouble(Doing::Writing);
        statements.begin.done();
        return failedUpdate(path(), trouble);
    }
    bool found = false;
    Trouble trouble = storeFound(name, hours, &found);
    if (found && !trouble.any()) {
        trouble = commit(int(waited.elapsed()));
    }
    if (!found || trouble.any()) {
        statements.rollback.run({});
    }
    statements.transactionDone();
    if (trouble.any()) {
        return failedUpdate(path(), trouble);
    }
    return found ? UpdateResult::updated() : UpdateResult::notFound();
}

Trouble Catalogue::storeFound(const QString& name, int hours, bool* found) {
    Found crop;
    const Trouble trouble = find(name, &crop);
    *found = crop.hit;
    if (trouble.any() || !crop.hit) {
        return trouble;
    }
    return store(crop, hours);
}

// The found record's new hours, inside the update's transaction.
Trouble Catalogue::store(const Found& crop, int hours) {
    catalogue::Statements& statements = connection_.statements();
    Statement* update = &statements.updateByName;
    bool ran = false;
    switch (crop.key) {
        case Found::Key::Folded:
            update = &statements.updateFolded;
            ran = update->run({hours, crop.folded, crop.storedName});
            break;
        case Found::Key::NotYetFolded:
            update = &statements.updateNotFolded;
            ran = update->run({hours, crop.storedName});
            break;
        case Found::Key::Name:
            ran = update->run({hours, crop.storedName});
            break;
    }
    const Trouble trouble = ran ? Trouble{} : update->trouble(Doing::Writing);
    const int changed = ran ? update->changes() : 0;
    update->done();
    if (trouble.any() || changed >= 1) {
        return trouble;
    }
    return Trouble{QStringLiteral("el registro del cultivo desapareció")};
}

// The commit waits what is left of the second.
Trouble Catalogue::commit(int waitedMs) {
    catalogue::Database& database = connection_.database();
    database.setBusyWait(qMax(0, catalogue::kBusyWaitMs - waitedMs));
    Statement& commit = connection_.statements().commit;
    const Trouble trouble = commit.run({}) ? Trouble{} : commit.trouble(Doing::Writing);
    database.setBusyWait(catalogue::kBusyWaitMs);
    return trouble;
}
