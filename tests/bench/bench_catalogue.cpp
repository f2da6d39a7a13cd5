// Catalogue figures: lookups (index hit, letters beyond ASCII, misses) and the
// committed time update, on the built catalogue and on one of 10,000 crops.

#include "catalogue.h"
#include "temp_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace {

void measure(const char* what, int rounds, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        step();
    }
    std::printf("%-44s %10.1f us\n", what, timer.nsecsElapsed() / 1000.0 / rounds);
}

bool addCrops(const QString& path, int count) {
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO cultivo (nombre, tiempo, imagen) VALUES (?, 5, 'GENERAL')"));
        for (int i = 0; ok && i < count; ++i) {
            insert.addBindValue(QStringLiteral("CULTIVO %1%2").arg(i).arg(i % 10 == 0 ? "Ñ" : ""));
            ok = insert.exec();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase("fill");
    return ok;
}

void run(const char* title, const QString& path) {
    std::printf("%s\n", title);
    QString error;
    auto catalogue = Catalogue::open(path, &error);
    if (!catalogue) {
        std::printf("  %s\n", qPrintable(error));
        return;
    }
    measure("  open and check", 200, [&] { Catalogue::open(path, &error); });
    measure("  lookup MANZANA (index)", 5000,
            [&] { catalogue->lookup(QStringLiteral("MANZANA")); });
    measure("  lookup piña (folded beyond ASCII)", 5000,
            [&] { catalogue->lookup(QStringLiteral("piña")); });
    measure("  lookup MANGO (miss)", 5000, [&] { catalogue->lookup(QStringLiteral("MANGO")); });
    measure("  lookup MANGOÑ (miss beyond ASCII)", 500,
            [&] { catalogue->lookup(QStringLiteral("MANGOÑ")); });
    int hours = 0;
    measure("  updateTime UVA (committed)", 100, [&] {
        catalogue->updateTime(QStringLiteral("UVA"), QString::number(++hours % 12), &error);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempCatalogue shipped;
    if (!shipped.isValid()) {
        std::fprintf(stderr, "no catalogue at %s\n", qPrintable(TempCatalogue::builtPath()));
        return 1;
    }
    run("built catalogue (17 crops)", shipped.path());
    TempCatalogue large;
    if (large.isValid() && addCrops(large.path(), 10000)) {
        run("catalogue of 10,017 crops", large.path());
    }
    return 0;
}
