// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's crop catalogue: the SQLite file cultivos.mdb, table
// cultivo, and the one record set through which the station looks crops up and
// stores changed irrigation times.
#pragma once

#include "station/catalogue/connection.h"
#include "station/catalogue/results.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace catalogue {

// A crop found, and how its row is found again to store its hours.
struct Found {
    bool hit = false;
    QString storedName;
    CropRecord record;
    enum class Key { Folded, NotYetFolded, Name } key = Key::Name;
    QString folded;
};

}  // namespace catalogue

class Catalogue {
  public:
    // Opens an existing catalogue for reading and writing (a write-protected
    // file opens for reading; its updates fail). Never creates a catalogue. On
    // failure returns null and a Spanish message naming the file and the cause.
    // A writable catalogue on a local file system is put in write-ahead mode
    // (cultivos.mdb-wal and cultivos.mdb-shm appear beside it while it is
    // open), so that programs reading it never hold up a time change; on a
    // network file system, where that mode cannot work, it keeps its rollback
    // journal unless another program already switched it. It also gets the
    // folded names its lookups seek. The file is touched only through SQLite:
    // later checks that it was deleted or replaced read its status by path.
    static std::unique_ptr<Catalogue> open(const QString& path, QString* error,
                                           const CatalogueOptions& options = {});

    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The crop whose name equals name, ignoring letter case for every letter
    // (Ñ and accented ones too). A name holding "#" or "@" is refused.
    LookupResult lookup(const QString& name);

    // The crops of a list in order, with one check of the file for all of
    // them. A failure ends the list: it is the last result, and the names
    // after it are not looked up (another program holding the file would hold
    // each of them up as long).
    std::vector<LookupResult> lookupList(const QStringList& names);

    // Stores hoursText, the text of a whole number in -32768..32767, as the
    // crop's tiempo, committed to the file before returning. On Busy or Failed
    // the file keeps its old value. A file with no write permission bit is
    // refused even where the user could override it (root), as is one made
    // read-only after it was opened.
    UpdateResult updateTime(const QString& name, const QString& hoursText);

    // Names in the file that hold "#" or "@" (written before the schema
    // refused them), found at opening; and the message that reports them, or
    // empty when there are none. Such crops cannot be looked up.
    const QStringList& namesRefused() const { return namesRefused_; }
    QString namesRefusedReport() const;

    const QString& path() const { return connection_.path(); }
    // "wal" or the rollback journal's mode ("delete", ...), as SQLite says.
    QString journalMode();

  private:
    using Found = catalogue::Found;

    explicit Catalogue(const QString& path);
    catalogue::Trouble openFile(const CatalogueOptions& options);
    LookupResult lookupChecked(const QString& name);
    catalogue::Trouble readsAsRemembered(bool* same);
    catalogue::Trouble find(const QString& name, Found* found);
    catalogue::Trouble findFolded(const QString& name, Found* found);
    catalogue::Trouble findByName(const QString& name, Found* found);
    UpdateResult updateChecked(const QString& name, int hours);
    catalogue::Trouble storeFound(const QString& name, int hours, bool* found);
    catalogue::Trouble store(const Found& crop, int hours);
    catalogue::Trouble commit(int waitedMs);

    catalogue::Connection connection_;
    bool folded_ = false;  // the table has the folded names' column
    QStringList namesRefused_;
    // The answers of earlier lists, by name, good while SQLite's data version
    // and the file's status stay as they were and nothing was stored here.
    struct Remembered {
        qint64 dataVersion = -1;
        quint64 fileChanges = 0;
        QHash<QString, LookupResult> answers;
    };
    Remembered remembered_;
};
