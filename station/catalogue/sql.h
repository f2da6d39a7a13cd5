// SPDX-License-Identifier: GPL-3.0-or-later
// Every SQL text of the crop catalogue: the form of a new file (which the
// build tool tools/build/make_catalogue.cpp runs before the shipped rows), what
// an older file gets on opening, and the statements the station runs. Plain
// C++, so the build tool needs neither Qt nor the station.
#pragma once

namespace catalogue::sql {

// ---- the file's form ---------------------------------------------------

// One row per crop. tiempo is a whole number of irrigation hours; a time
// change may store any 16-bit value, negative ones included, so the check
// allows that whole range. imagen names one of the crop pictures compiled
// into the station. A name may not hold "#" or "@": they end a crop and a
// frame on the serial line, so such a name would reach the console and the
// monitor as two crops. plegado is the name folded as the station compares
// names (every letter, not only ASCII ones), so that every lookup is one
// index seek. SQLite's own lower() folds ASCII only, so the station fills it:
// NULL until then, and set back to NULL whenever the name changes; the
// station folds such rows itself.
inline constexpr const char* kCreateTable =
    "CREATE TABLE cultivo ("
    " nombre TEXT NOT NULL CHECK (nombre NOT GLOB '*[#@]*'),"
    " tiempo INTEGER NOT NULL"
    "  CHECK (typeof(tiempo) = 'integer' AND tiempo BETWEEN -32768 AND 32767),"
    " imagen TEXT NOT NULL,"
    " plegado TEXT)";

// No two crops that differ only in ASCII letter case.
inline constexpr const char* kCreateNameIndex =
    "CREATE UNIQUE INDEX tkCultivo ON cultivo (nombre COLLATE NOCASE)";

inline constexpr const char* kCreateFoldedIndex =
    "CREATE INDEX IF NOT EXISTS tkPlegado ON cultivo (plegado)";

// A folded form given by hand (the sqlite3 tool) is not trusted.
inline constexpr const char* kCreateFoldedGivenTrigger =
    "CREATE TRIGGER cultivo_plegado_nuevo AFTER INSERT ON cultivo "
    "WHEN NEW.plegado IS NOT NULL BEGIN "
    "UPDATE cultivo SET plegado = NULL WHERE rowid = NEW.rowid; END";

// A name changed by hand loses its folded form, which the station then folds
// again. Found by its name: an older table may have no rowid, and no two
// names are the same.
inline constexpr const char* kCreateRenamedTrigger =
    "CREATE TRIGGER IF NOT EXISTS cultivo_plegado_renombrado AFTER UPDATE OF nombre ON cultivo "
    "WHEN NEW.nombre IS NOT OLD.nombre BEGIN "
    "UPDATE cultivo SET plegado = NULL WHERE nombre = NEW.nombre; END";

// Rows whose name holds "#" or "@" (written before anything refused them, or
// by a program that set the checks aside). SQLite keeps a partial index
// current whoever writes, so whether there are any is one seek rather than a
// scan of the table.
inline constexpr const char* kMarkedNamesIndex = "cultivo_nombre_partido";
inline constexpr const char* kCreateMarkedNamesIndex =
    "CREATE INDEX IF NOT EXISTS cultivo_nombre_partido ON cultivo (nombre) "
    "WHERE nombre GLOB '*[#@]*'";

// A new file, in order.
inline constexpr const char* kNewFile[] = {
    kCreateTable,          kCreateNameIndex,        kCreateFoldedIndex, kCreateFoldedGivenTrigger,
    kCreateRenamedTrigger, kCreateMarkedNamesIndex,
};

// What a file of an older form gets so that its lookups are seeks and its
// names are checked as in a new one (a CHECK cannot be added to a table).
inline constexpr const char* kUpgrade[] = {
    "ALTER TABLE cultivo ADD COLUMN plegado TEXT",
    kCreateFoldedIndex,
    kCreateRenamedTrigger,
    "CREATE TRIGGER IF NOT EXISTS cultivo_nombre_nuevo BEFORE INSERT ON cultivo "
    "WHEN NEW.nombre GLOB '*[#@]*' BEGIN "
    "SELECT RAISE(ABORT, 'un nombre de cultivo no puede llevar # ni @'); END",
    "CREATE TRIGGER IF NOT EXISTS cultivo_nombre_cambiado BEFORE UPDATE OF nombre ON cultivo "
    "WHEN NEW.nombre GLOB '*[#@]*' BEGIN "
    "SELECT RAISE(ABORT, 'un nombre de cultivo no puede llevar # ni @'); END",
};

// What every file with folded names keeps, made again at opening when it is
// missing (a file of an earlier form of this program, or one that another
// program changed): by name, so that one of them made another way stays.
struct Kept {
    const char* name;
    const char* create;
};
inline constexpr Kept kKept[] = {
    {"tkPlegado", kCreateFoldedIndex},
    // As kCreateFoldedGivenTrigger, the row found by its name: an older
    // table may have no rowid.
    {"cultivo_plegado_nuevo",
     "CREATE TRIGGER IF NOT EXISTS cultivo_plegado_nuevo AFTER INSERT ON cultivo "
     "WHEN NEW.plegado IS NOT NULL BEGIN "
     "UPDATE cultivo SET plegado = NULL WHERE nombre = NEW.nombre; END"},
    {"cultivo_plegado_renombrado", kCreateRenamedTrigger},
    {kMarkedNamesIndex, kCreateMarkedNamesIndex},
};

// ---- what the station reads and writes at opening -------------------------

inline constexpr const char* kTableFields = "SELECT name FROM pragma_table_info('cultivo')";
// The indexes and triggers the table has.
inline constexpr const char* kTableKept =
    "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = 'cultivo'";
inline constexpr const char* kWriteAheadMode = "PRAGMA journal_mode = WAL";
inline constexpr const char* kJournalMode = "PRAGMA journal_mode";
// Names written before the schema refused them: whether there are any, by
// the partial index where the file has it; which ones, in the table's order.
inline constexpr const char* kAnyRefusedName =
    "SELECT EXISTS (SELECT 1 FROM cultivo INDEXED BY cultivo_nombre_partido "
    "WHERE nombre GLOB '*[#@]*')";
inline constexpr const char* kRefusedNames =
    "SELECT nombre FROM cultivo NOT INDEXED WHERE nombre GLOB '*[#@]*'";
// The SQL function that folds a name as the station compares names.
inline constexpr const char* kFoldFunction = "sarvelo_pliega";
// Rows added by hand since the last opening. A name that breaks frames is
// never looked up, and is not folded (its row may fail the checks).
inline constexpr const char* kFillFolded =
    "UPDATE cultivo SET plegado = sarvelo_pliega(nombre) "
    "WHERE plegado IS NULL AND nombre NOT GLOB '*[#@]*'";

// ---- lookups and updates, each prepared once per opening --------------------

struct StatementTexts {
    const char* seek;
    const char* notFolded;
    const char* byName;
    const char* all;
    const char* beyondAscii;
    const char* begin;
    const char* beginRead;
    const char* dataVersion;
    const char* commit;
    const char* rollback;
    const char* updateFolded;
    const char* updateNotFolded;
    const char* updateByName;
};

inline constexpr StatementTexts kStatements{
    .seek = "SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado = ? LIMIT 1",
    .notFolded = "SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado IS NULL",
    .byName = "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre = ? COLLATE NOCASE",
    .all = "SELECT nombre, tiempo, imagen FROM cultivo",
    .beyondAscii = "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre GLOB '*[^ -~]*'",
    // Begun as a write: in write-ahead mode a transaction that starts as a
    // read and then writes gets "busy" at once when another program writes,
    // without the wait.
    .begin = "BEGIN IMMEDIATE",
    // A list's lookups read one snapshot, and the file's read lock is taken
    // and let go once for the list rather than once a crop.
    .beginRead = "BEGIN DEFERRED",
    // Changes whenever another connection, in this program or another, has
    // committed since this connection's last look.
    .dataVersion = "PRAGMA data_version",
    .commit = "COMMIT",
    .rollback = "ROLLBACK",
    // The name as stored, compared as stored, picks the found record; the
    // folded name lets the index find it.
    .updateFolded = "UPDATE cultivo SET tiempo = ? WHERE plegado = ? AND nombre = ?",
    .updateNotFolded = "UPDATE cultivo SET tiempo = ? WHERE plegado IS NULL AND nombre = ?",
    .updateByName = "UPDATE cultivo SET tiempo = ? WHERE nombre = ?",
};

}  // namespace catalogue::sql
