// SPDX-License-Identifier: GPL-3.0-or-later
// Watches the station's clock label for 120 s of real time and counts the
// seconds it skipped or repeated. Target: 0 of each.
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTime>

#include <cstdio>
#include <optional>

namespace {
// Seconds of the day in the label, whatever the system's format around them.
std::optional<int> secondsShown(const QString& text) {
    static const QRegularExpression hms(QStringLiteral("(\\d{1,2})\\D(\\d{2})\\D(\\d{2})"));
    const auto m = hms.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 120;

    StationFixture f;
    if (!f.loaded) {
        std::fprintf(stderr, "the station window did not load\n");
        return 1;
    }
    QLabel* label = f.w().lblHora;
    std::optional<int> previous = secondsShown(label->text());
    if (!previous) {
        std::fprintf(stderr, "cannot read the clock label \"%s\"\n", qPrintable(label->text()));
        return 1;
    }
    QString previousText = label->text();
    int changes = 0, skipped = 0, repeated = 0, wakes = 0;
    int lateMin = 1000, lateMax = 0;

    // Every wake of the clock timer, after the window's own handler ran.
    QObject::connect(f.w().tmrControlTiempo, &QTimer::timeout, &app, [&] {
        ++wakes;
        const int late = QTime::currentTime().msec();
        lateMin = std::min(lateMin, late);
        lateMax = std::max(lateMax, late);
    });
    // The label itself, looked at every 2 ms: each change must be one second on.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const QString text = label->text();
        if (text == previousText)
            return;
        const auto now = secondsShown(text);
        const int step = now && previous ? (*now - *previous + 86400) % 86400 : -1;
        ++changes;
        if (step == 0)
            ++repeated;
        else if (step > 1)
            skipped += step - 1;
        else if (step < 0)
            ++skipped;
        previous = now;
        previousText = text;
    });
    // Setting the same text again is no change to see: count wakes that left
    // the label as it was as repeated seconds too.
    QObject::connect(f.w().tmrControlTiempo, &QTimer::timeout, &app, [&] {
        if (label->text() == previousText && wakes > 1)
            ++repeated;
    });
    watch.start(2);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();

    std::printf("watched for %d s: %d changes of the label, %d wakes of the clock\n", seconds,
                changes, wakes);
    std::printf("wake after the second boundary: %d to %d ms\n", lateMin, lateMax);
    std::printf("seconds skipped: %d, seconds repeated: %d (target 0 and 0)\n", skipped, repeated);
    return skipped == 0 && repeated == 0 ? 0 : 1;
}
