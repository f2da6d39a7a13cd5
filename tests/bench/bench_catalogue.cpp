// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue figures: lookups (hit and miss, ASCII and beyond) and the committed
// time update, on the built catalogue and on one of 100,000 crops, a tenth of
// them with Ñ. The large one's rows are added by hand (no folded names) and
// folded by the station's first opening, whose time is shown too.
//
//   bench_catalogue [small | opening [ROUNDS]]
//
// "opening": catalogues of 17, 10,000 and 1,000,000 crops, each opened once
// (the first opening, which folds the names) and then again ROUNDS times
// (30), every sample after the same pause and the three in a rotated order
// each round; the median and the spread of each.

#include "station/catalogue/catalogue.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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
    SqlFile db(path);
    bool ok = db.exec(QStringLiteral("BEGIN"));
    const QString insert =
        QStringLiteral("INSERT INTO cultivo (nombre, tiempo, imagen) VALUES (?, 5, 'GENERAL')");
    for (int i = 0; ok && i < count; ++i) {
        ok = db.exec(insert, {QStringLiteral("CULTIVO %1%2")
                                  .arg(i)
                                  .arg(i % 10 == 0 ? QStringLiteral("Ñ") : QString())});
    }
    return ok && db.exec(QStringLiteral("COMMIT"));
}

// How SQLite answers the lookup's statement and the opening's check of the
// names: a SEARCH is an index seek.
void plan(const QString& path) {
    SqlFile db(path);
    for (const char* sql :
         {"EXPLAIN QUERY PLAN SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado = 'x' "
          "LIMIT 1",
          "EXPLAIN QUERY PLAN SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado IS "
          "NULL",
          "EXPLAIN QUERY PLAN SELECT EXISTS (SELECT 1 FROM cultivo INDEXED BY "
          "cultivo_nombre_partido WHERE nombre GLOB '*[#@]*')"}) {
        QList<QVariantList> rows;
        if (db.exec(QString::fromUtf8(sql), {}, &rows)) {
            for (const QVariantList& row : rows) {
                std::printf("  plan: %s\n", qPrintable(row.value(3).toString()));
            }
        }
    }
}

double msSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// The opening again, at three sizes, sampled fairly.
int openings(int rounds) {
    struct Subject {
        const char* name;
        int crops;
        std::unique_ptr<TempCatalogue> copy;
        std::vector<double> ms;
    };
    Subject subjects[] = {{"17 crops", 17, nullptr, {}},
                          {"10,000 crops", 10000, nullptr, {}},
                          {"1,000,000 crops", 1000000, nullptr, {}}};
    for (Subject& s : subjects) {
        s.copy = std::make_unique<TempCatalogue>();
        if (!s.copy->isValid() || !addCrops(s.copy->path(), s.crops - 17)) {
            std::fprintf(stderr, "cannot make the catalogue of %s\n", s.name);
            return 1;
        }
        QString error;
        QElapsedTimer first;
        first.start();
        if (!Catalogue::open(s.copy->path(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%-18s first opening (folds the names) %10.1f ms\n", s.name, msSince(first));
    }
    plan(subjects[2].copy->path());
    const int count = int(std::size(subjects));
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            Subject& s = subjects[(round + k) % count];
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QString error;
            QElapsedTimer timer;
            timer.start();
            const bool opened = Catalogue::open(s.copy->path(), &error) != nullptr;
            s.ms.push_back(msSince(timer));
            if (!opened) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
    }
    std::printf("opening again, %d rounds, 20 ms pause before each sample, order rotated:\n",
                rounds);
    double lowest = 0;
    double highest = 0;
    for (Subject& s : subjects) {
        std::sort(s.ms.begin(), s.ms.end());
        const double median = s.ms[s.ms.size() / 2];
        std::printf("%-18s median %8.3f ms   min %8.3f   p90 %8.3f   max %8.3f\n", s.name, median,
                    s.ms.front(), s.ms[s.ms.size() * 9 / 10], s.ms.back());
        lowest = lowest == 0 ? median : std::min(lowest, median);
        highest = std::max(highest, median);
    }
    std::printf("largest median / smallest: %.2fx\n", highest / lowest);
    return 0;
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
    measure("  updateTime UVA (committed)", 100,
            [&] { catalogue->updateTime(QStringLiteral("UVA"), QString::number(++hours % 12)); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempCatalogue shipped;
    if (!shipped.isValid()) {
        std::fprintf(stderr, "no catalogue at %s\n", qPrintable(TempCatalogue::builtPath()));
        return 1;
    }
    if (argc > 1 && qstrcmp(argv[1], "opening") == 0) {
        return openings(argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 30);
    }
    run("built catalogue (17 crops)", shipped.path());
    // "small": the built catalogue alone, quick enough for a profiler.
    if (argc > 1 && qstrcmp(argv[1], "small") == 0) {
        return 0;
    }
    TempCatalogue large;
    if (large.isValid() && addCrops(large.path(), 100000)) {
        run("catalogue of 100,017 crops", large.path());
    }
    return 0;
}
