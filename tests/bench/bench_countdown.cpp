// SPDX-License-Identifier: GPL-3.0-or-later
// The real countdown timer for 20 ticks at its real 3000 ms: every tick's error
// against start + k x 3000 ms, and the drift from the first tick to the last.
// Target: every tick within 5 ms, no growing drift.
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kTicks = 20;
    constexpr double kInterval = 3000.0;

    StationFixture f;
    if (!f.loaded) {
        std::fprintf(stderr, "the station window did not load\n");
        return 1;
    }
    f.countdownBlocker.pass = true;  // real ticks, through the window's wiring
    f.setTiempo("UVA", 1000);
    f.choose("UVA");
    f.w().cmdListo_Click();

    QElapsedTimer clock;
    std::vector<double> at;
    QEventLoop loop;
    QObject::connect(f.w().tmrTCult, &QTimer::timeout, &loop, [&] {
        at.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (int(at.size()) == kTicks)
            loop.quit();
    });
    clock.start();
    f.w().cmdInicio_Click();
    loop.exec();

    double worst = 0;
    std::printf("tick  at (ms)      error (ms)\n");
    for (int k = 1; k <= kTicks; ++k) {
        const double error = at[size_t(k - 1)] - k * kInterval;
        worst = std::max(worst, std::fabs(error));
        std::printf("%4d  %10.3f  %+9.3f\n", k, at[size_t(k - 1)], error);
    }
    const double first = at.front() - kInterval;
    const double last = at.back() - kTicks * kInterval;
    const bool counted = f.hours(0) == QString::number(1000 - kTicks);
    std::printf("largest tick error: %.3f ms (target <= 5 ms)\n", worst);
    std::printf("drift, first tick to last: %+.3f ms over %d ticks\n", last - first, kTicks);
    std::printf("error at the end: %+.3f ms\n", last);
    std::printf("the slot counted every tick: %s\n", counted ? "yes" : "no");
    return worst <= 5.0 && counted ? 0 : 1;
}
