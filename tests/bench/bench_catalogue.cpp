// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue figures: lookups (hit and miss, ASCII and beyond) and the committed
// time update, on the built catalogue and on one of 100,000 crops, a tenth of
// them with Ñ. The large one's rows are added by hand (no folded names) and
// folded by the station's first opening, whose time is shown too.

#include "station/catalogue/catalogue.h"
#include "tests/support/temp_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace {

// Times catalogue operations on temporary copies and prints one line for each figure. For each
// copy, run opens the catalogue, shows the query plans and hands each operation to measure, which
// prints the mean time of a round. The first opening is timed by itself and must stay ahead of the
// rest, because it folds the names that later openings find already folded.
void measure(const char* what, int rounds, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        step();
    }
    // Nanoseconds over 1000 are microseconds: 5000 rounds in 10 ms print 2.0 us. The rounds must
    // be above zero.
    std::printf("%-44s %10.1f us\n", what, timer.nsecsElapsed() / 1000.0 / rounds);
}

// Inserts all rows in one transaction, since a commit for each row would take far longer. The
// first failure ends the loop and skips the commit, and the result is then false.
bool addCrops(const QString& path, int count) {
    bool ok = true;
    {
        // The inner block destroys the connection and query objects before removeDatabase, which
        // Qt requires to be called with none of them left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO cultivo (nombre, tiempo, imagen) VALUES (?, 5, 'GENERAL')"));
        for (int i = 0; ok && i < count; ++i) {
            // Names end in Ñ when i is a multiple of 10: 20 gives CULTIVO 20Ñ and 21 gives CULTIVO
            // 21.
            insert.addBindValue(
                QStringLiteral("CULTIVO %1%2").arg(i).arg(i % 10 == 0 ? QStringLiteral("Ñ") : ""));
            ok = insert.exec();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase("fill");
    return ok;
}

// How SQLite answers the lookup's statement: a SEARCH is an index seek.
void plan(const QString& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plan");
        db.setDatabaseName(path);
        QSqlQuery query(db);
        for (const char* sql :
             {"EXPLAIN QUERY PLAN SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado = 'x' "
              "LIMIT 1",
              "EXPLAIN QUERY PLAN SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado IS "
              "NULL"}) {
            // Column 3 of SQLite's query plan is its readable detail; only the first row is
            // printed.
            if (db.open() && query.exec(QString::fromUtf8(sql)) && query.next()) {
                std::printf("  plan: %s\n", qPrintable(query.value(3).toString()));
            }
        }
    }
    QSqlDatabase::removeDatabase("plan");
}

void run(const char* title, const QString& path) {
    std::printf("%s\n", title);
    QString error;
    QElapsedTimer first;
    first.start();
    auto catalogue = Catalogue::open(path, &error);
    std::printf("%-44s %10.1f ms\n", "  first opening (folds the names)",
                first.nsecsElapsed() / 1e6);
    if (!catalogue) {
        std::printf("  %s\n", qPrintable(error));
        return;
    }
    // Opens the same file again while the first catalogue stays open, with the folding already
    // done.
    measure("  open and check", 200, [&] { Catalogue::open(path, &error); });
    plan(path);
    measure("  lookup manzana (hit, ASCII)", 5000,
            [&] { catalogue->lookup(QStringLiteral("manzana")); });
    measure("  lookup piña (hit, beyond ASCII)", 5000,
            [&] { catalogue->lookup(QStringLiteral("piña")); });
    measure("  lookup MANGO (miss, ASCII)", 5000,
            [&] { catalogue->lookup(QStringLiteral("MANGO")); });
    measure("  lookup MANGOÑ (miss, beyond ASCII)", 5000,
            [&] { catalogue->lookup(QStringLiteral("MANGOÑ")); });
    const QStringList eight{"UVA", "FRESA", "CAFE", "MANZANA", "PERA", "LIMON", "TRIGO", "NARANJA"};
    measure("  8 listed crops, as a confirmation reads them", 2000, [&] {
        for (const QString& name : eight) {
            catalogue->lookup(name);
        }
    });
    int hours = 0;
    // The hours run 1 to 11, then 0, so each round writes a value different from the round before.
    measure("  updateTime UVA (committed)", 100,
            [&] { catalogue->updateTime(QStringLiteral("UVA"), QString::number(++hours % 12)); });
}

}  // namespace

int main(int argc, char** argv) {
    // Qt SQL needs an application object to load its SQLite driver.
    QCoreApplication app(argc, argv);
    TempCatalogue shipped;
    if (!shipped.isValid()) {
        std::fprintf(stderr, "no catalogue at %s\n", qPrintable(TempCatalogue::builtPath()));
        return 1;
    }
    run("built catalogue (17 crops)", shipped.path());
    // "small": the built catalogue alone, quick enough for a profiler.
    if (argc > 1 && qstrcmp(argv[1], "small") == 0) {
        return 0;
    }
    // A fresh copy, so the updates timed above do not carry over.
    TempCatalogue large;
    if (large.isValid() && addCrops(large.path(), 100000)) {
        run("catalogue of 100,017 crops", large.path());
    }
    return 0;
}
