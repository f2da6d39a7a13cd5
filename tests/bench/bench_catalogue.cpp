// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue figures: lookups (hit and miss, ASCII and beyond) and the committed
// time update, on the built catalogue and on one of 100,000 crops, a tenth of
// them with Ñ. The large one's rows are added by hand (no folded names) and
// folded by the station's first opening, whose time is shown too. Each
// operation takes one call on each catalogue a round, in a rotated order
// (tests/bench/README.md), and prints each one's median and spread.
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

// One catalogue as the lookups and updates see it.
struct Compared {
    const char* name;
    QString path;
    std::unique_ptr<Catalogue> catalogue;
    std::vector<double> us;
};

// Each operation, one call on each catalogue a round, the catalogues in a
// rotated order, so that none is timed in a block with warmer caches than
// the others'; then each one's median and spread, and its ratio to the first.
void compare(std::vector<Compared>& subjects, const char* what, int rounds,
             const std::function<void(Catalogue&)>& step) {
    const int count = int(subjects.size());
    for (Compared& s : subjects)
        s.us.clear();
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            Compared& s = subjects[size_t((round + k) % count)];
            QElapsedTimer timer;
            timer.start();
            step(*s.catalogue);
            s.us.push_back(timer.nsecsElapsed() / 1000.0);
        }
    }
    std::printf("%s (%d rounds)\n", what, rounds);
    double first = 0;
    for (Compared& s : subjects) {
        std::sort(s.us.begin(), s.us.end());
        const double median = s.us[s.us.size() / 2];
        first = first == 0 ? median : first;
        std::printf("  %-26s median %9.1f us  p10..p90 %9.1f..%-9.1f worst %9.1f  %5.2fx\n", s.name,
                    median, s.us[s.us.size() / 10], s.us[s.us.size() * 9 / 10], s.us.back(),
                    median / first);
    }
}

int lookups(std::vector<Compared>& subjects) {
    for (Compared& s : subjects) {
        QString error;
        QElapsedTimer first;
        first.start();
        s.catalogue = Catalogue::open(s.path, &error);
        std::printf("%-28s first opening (folds the names) %10.1f ms\n", s.name, msSince(first));
        if (!s.catalogue) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    plan(subjects.back().path);
    const auto lookup = [](const char* name) {
        return [name](Catalogue& c) { c.lookup(QString::fromUtf8(name)); };
    };
    compare(subjects, "lookup manzana (hit, ASCII)", 5000, lookup("manzana"));
    compare(subjects, "lookup piña (hit, beyond ASCII)", 5000, lookup("piña"));
    compare(subjects, "lookup MANGO (miss, ASCII)", 5000, lookup("MANGO"));
    compare(subjects, "lookup MANGOÑ (miss, beyond ASCII)", 5000, lookup("MANGOÑ"));
    const QStringList eight{"UVA", "FRESA", "CAFE", "MANZANA", "PERA", "LIMON", "TRIGO", "NARANJA"};
    compare(subjects, "8 listed crops, as a confirmation reads them", 2000, [&](Catalogue& c) {
        for (const QString& name : eight)
            c.lookup(name);
    });
    int hours = 0;
    compare(subjects, "updateTime UVA (committed)", 100, [&](Catalogue& c) {
        c.updateTime(QStringLiteral("UVA"), QString::number(++hours % 12));
    });
    return 0;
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
    std::vector<Compared> subjects;
    subjects.push_back({"built catalogue (17 crops)", shipped.path(), nullptr, {}});
    // "small": the built catalogue alone, quick enough for a profiler.
    TempCatalogue large;
    if (!(argc > 1 && qstrcmp(argv[1], "small") == 0)) {
        if (!large.isValid() || !addCrops(large.path(), 100000)) {
            std::fprintf(stderr, "cannot make the catalogue of 100,017 crops\n");
            return 1;
        }
        subjects.push_back({"100,017 crops", large.path(), nullptr, {}});
    }
    return lookups(subjects);
}
