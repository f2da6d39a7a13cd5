// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue figures: lookups (hit and miss, ASCII and beyond) and the committed
// time update, on the built catalogue and on larger ones (100,000 added crops
// unless other counts are given), a tenth of their rows with Ñ. The large
// ones' rows are added by hand (no folded names) and folded by the station's
// first opening, whose time is shown too.
//
// The catalogues are compared fairly (tests/bench/README.md): each sample of
// an operation is one call on one catalogue, timed alone, and every round
// takes one sample of each catalogue in a shuffled order, so no catalogue is
// measured in a block with warmer caches than the others'.
//
//   bench_catalogue [small | ROWS...]     small: the built catalogue alone

#include "station/catalogue/catalogue.h"
#include "tests/support/temp_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Subject {
    std::string title;
    std::unique_ptr<TempCatalogue> file;
    std::unique_ptr<Catalogue> catalogue;
};

double percentileOf(std::vector<double> v, int p) {
    std::sort(v.begin(), v.end());
    const size_t rank = std::max<size_t>(1, (v.size() * size_t(p) + 99) / 100);
    return v[std::min(v.size(), rank) - 1];
}

// rounds samples of step on each subject, the subjects shuffled every round;
// per subject: median, p10..p90, worst, and the median against the first's.
void measure(const char* what, int rounds, std::vector<Subject>& subjects,
             const std::function<void(Subject&)>& step) {
    static std::mt19937 shuffle(std::random_device{}());
    std::vector<std::vector<double>> us(subjects.size());
    std::vector<size_t> order(subjects.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t i : order) {
            timer.start();
            step(subjects[i]);
            us[i].push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
    }
    std::printf("%s (%d samples each)\n", what, rounds);
    const double first = percentileOf(us[0], 50);
    for (size_t i = 0; i < subjects.size(); ++i) {
        const double median = percentileOf(us[i], 50);
        std::printf("  %-26s %10.1f us  p10..p90 %9.1f..%-9.1f worst %10.1f  %6.2fx\n",
                    subjects[i].title.c_str(), median, percentileOf(us[i], 10),
                    percentileOf(us[i], 90), *std::max_element(us[i].begin(), us[i].end()),
                    median / first);
    }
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
            if (db.open() && query.exec(QString::fromUtf8(sql)) && query.next()) {
                std::printf("  plan: %s\n", qPrintable(query.value(3).toString()));
            }
        }
    }
    QSqlDatabase::removeDatabase("plan");
}

bool openFirst(Subject& s) {
    QString error;
    QElapsedTimer first;
    first.start();
    s.catalogue = Catalogue::open(s.file->path(), &error);
    std::printf("%-28s first opening (folds the names) %10.1f ms\n", s.title.c_str(),
                double(first.nsecsElapsed()) / 1e6);
    if (!s.catalogue) {
        std::printf("  %s\n", qPrintable(error));
        return false;
    }
    plan(s.file->path());
    return true;
}

void run(std::vector<Subject>& subjects, int openRounds) {
    QString error;
    measure("open and check", openRounds, subjects,
            [&](Subject& s) { Catalogue::open(s.file->path(), &error); });
    for (const char* name : {"manzana", "piña", "MANGO", "MANGOÑ"}) {
        const QString crop = QString::fromUtf8(name);
        const std::string what = std::string("lookup ") + name;
        measure(what.c_str(), 5000, subjects, [&](Subject& s) { s.catalogue->lookup(crop); });
    }
    const QStringList eight{"UVA", "FRESA", "CAFE", "MANZANA", "PERA", "LIMON", "TRIGO", "NARANJA"};
    measure("8 listed crops, as a confirmation reads them", 2000, subjects, [&](Subject& s) {
        for (const QString& name : eight) {
            s.catalogue->lookup(name);
        }
    });
    int hours = 0;
    measure("updateTime UVA (committed)", 100, subjects, [&](Subject& s) {
        s.catalogue->updateTime(QStringLiteral("UVA"), QString::number(++hours % 12));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<Subject> subjects;
    subjects.push_back({"built catalogue (17 crops)", std::make_unique<TempCatalogue>(), {}});
    if (!subjects[0].file->isValid()) {
        std::fprintf(stderr, "no catalogue at %s\n", qPrintable(TempCatalogue::builtPath()));
        return 1;
    }
    // "small": the built catalogue alone, quick enough for a profiler.
    const bool small = argc > 1 && qstrcmp(argv[1], "small") == 0;
    std::vector<int> added;
    for (int i = 1; !small && i < argc; ++i) {
        added.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (!small && added.empty()) {
        added.push_back(100000);
    }
    for (int count : added) {
        Subject s{"catalogue of " + QLocale(QLocale::English).toString(count + 17).toStdString() +
                      " crops",
                  std::make_unique<TempCatalogue>(),
                  {}};
        if (!s.file->isValid() || !addCrops(s.file->path(), count)) {
            std::fprintf(stderr, "could not fill a catalogue of %d crops\n", count);
            return 1;
        }
        subjects.push_back(std::move(s));
    }
    for (Subject& s : subjects) {
        if (!openFirst(s)) {
            return 1;
        }
    }
    // A large catalogue's opening is slow: fewer rounds, so a run stays short.
    run(subjects, subjects.size() > 1 ? 50 : 200);
    return 0;
}
