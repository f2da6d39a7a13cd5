// SPDX-License-Identifier: GPL-3.0-or-later
// Looking crops up: one check of the file, then seeks on the folded names
// (or, in a file of the older form that may not change, on the names).
#include "station/catalogue/catalogue.h"

#include "station/catalogue/statement.h"

#include "station/catalogue/names.h"

using catalogue::Doing;
using catalogue::Statement;
using catalogue::Trouble;

namespace {

// The row the statement stands on, as found.
catalogue::Found foundAt(const Statement& row, catalogue::Found::Key key, const QString& folded) {
    return catalogue::Found{true, row.text(0), CropRecord{row.text(1), row.text(2)}, key, folded};
}

}  // namespace

LookupResult Catalogue::lookup(const QString& name) {
    if (catalogue::breaksFrames(name)) {
        return LookupResult::failed(catalogue::nameRefused(), false);
    }
    const Trouble trouble = connection_.check(false);
    if (trouble.any()) {
        return LookupResult::failed(catalogue::stepFailure(Doing::Reading, path(), trouble), true);
    }
    return lookupChecked(name);
}

std::vector<LookupResult> Catalogue::lookupList(const QStringList& names) {
    std::vector<LookupResult> results;
    if (names.isEmpty())
        return results;
    const Trouble trouble = connection_.check(false);
    if (trouble.any()) {
        results.push_back(
            LookupResult::failed(catalogue::stepFailure(Doing::Reading, path(), trouble), true));
        return results;
    }
    // While the file holds what it held, the earlier answers stand and the
    // version's one read is all. Otherwise the list is read in one snapshot,
    // begun after the version was read, so that no answer is kept under a
    // version newer than what it saw; should it not begin, each lookup reads
    // on its own.
    catalogue::Statements& statements = connection_.statements();
    bool together = false;
    bool checked = false;  // the data version read for this list
    bool same = false;
    for (const QString& name : names) {
        if (!checked && !catalogue::breaksFrames(name)) {
            checked = true;
            const Trouble version = readsAsRemembered(&same);
            if (version.any()) {
                // As the lookup itself would have failed on the same read.
                results.push_back(LookupResult::failed(
                    catalogue::stepFailure(Doing::Reading, path(), version), !version.busy));
                break;
            }
            together = !same && names.size() > 1 && statements.beginRead.run({});
        }
        const auto known = same ? remembered_.answers.constFind(name) : remembered_.answers.cend();
        if (known != remembered_.answers.cend()) {
            results.push_back(*known);
            continue;
        }
        results.push_back(lookupChecked(name));
        if (results.back().isFailed()) {
            break;
        }
        if (checked) {
            remembered_.answers.insert(name, results.back());
        }
    }
    if (together) {
        statements.commit.run({});
    }
    statements.transactionDone();
    return results;
}

// Whether the file holds what it held when the remembered answers were read;
// if not, they are forgotten and the current version is noted.
Trouble Catalogue::readsAsRemembered(bool* same) {
    Statement& version = connection_.statements().dataVersion;
    if (!version.run({}) || !version.onRow()) {
        const Trouble trouble = version.trouble(Doing::Reading);
        version.done();
        return trouble;
    }
    const qint64 now = version.integer(0);
    version.done();
    *same = now == remembered_.dataVersion && connection_.fileChanges() == remembered_.fileChanges;
    if (!*same) {
        remembered_.answers.clear();
        remembered_.dataVersion = now;
        remembered_.fileChanges = connection_.fileChanges();
    }
    return Trouble{};
}

LookupResult Catalogue::lookupChecked(const QString& name) {
    if (catalogue::breaksFrames(name)) {
        return LookupResult::failed(catalogue::nameRefused(), false);
    }
    Found crop;
    const Trouble trouble = find(name, &crop);
    if (trouble.any()) {
        return LookupResult::failed(catalogue::stepFailure(Doing::Reading, path(), trouble),
                                    !trouble.busy);
    }
    return crop.hit ? LookupResult::found(crop.record) : LookupResult::notFound();
}

Trouble Catalogue::find(const QString& name, Found* out) {
    *out = Found{};
    const Trouble trouble = folded_ ? findFolded(name, out) : findByName(name, out);
    connection_.statements().lookupsDone();
    return trouble;
}

// One seek on the folded names; rows not folded yet (added by hand while the
// station runs, or a file it may not change) sit together at the NULL end of
// the same index and are folded here.
Trouble Catalogue::findFolded(const QString& name, Found* out) {
    const QString folded = catalogue::foldName(name);
    Statement& seek = connection_.statements().seek;
    if (!seek.run({folded})) {
        return seek.trouble(Doing::Reading);
    }
    if (seek.onRow()) {
        *out = foundAt(seek, Found::Key::Folded, folded);
        return Trouble{};
    }
    Statement& rest = connection_.statements().notFolded;
    if (!rest.run({})) {
        return rest.trouble(Doing::Reading);
    }
    for (bool row = rest.onRow(); row; row = rest.next()) {
        if (catalogue::foldName(rest.text(0)) == folded) {
            *out = foundAt(rest, Found::Key::NotYetFolded, folded);
            break;
        }
    }
    return Trouble{};
}

// A catalogue of an older form that the station may not change: the
// case-blind index answers whenever ASCII folding is enough.
Trouble Catalogue::findByName(const QString& name, Found* out) {
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    Statement& exact = connection_.statements().byName;
    if (!exact.run({wanted})) {
        return exact.trouble(Doing::Reading);
    }
    if (exact.onRow()) {
        *out = foundAt(exact, Found::Key::Name, QString());
        return Trouble{};
    }
    // Otherwise a letter beyond ASCII is involved on one side: fold them all.
    // An ASCII name can only equal a stored name that has such a letter.
    Statement& scan = catalogue::isAscii(wanted) ? connection_.statements().beyondAscii
                                                 : connection_.statements().all;
    if (!scan.run({})) {
        return scan.trouble(Doing::Reading);
    }
    for (bool row = scan.onRow(); row; row = scan.next()) {
        const QString stored = scan.text(0).normalized(QString::NormalizationForm_C);
        if (QString::compare(stored, wanted, Qt::CaseInsensitive) == 0) {
            *out = foundAt(scan, Found::Key::Name, QString());
            break;
        }
    }
    return Trouble{};
}
