// How fast the serial monitor shows frames arriving back to back on a
// pseudo-terminal, whether the cost per frame grows with what it already
// shows, and how much memory it takes. Prints figures; not a test.
#include "Form1.h"
#include "cp1252_codec.h"
#include "event_gate.h"
#include "pty_pair.h"
#include "scripted_dialogs.h"
#include "status_messages.h"
#include "text_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakKilobytes() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kFrames = 10000;
    constexpr int kBatch = 1000;

    PtyPair pty;
    if (!pty.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    platform::MonitorSettings settings;
    settings.serialPort = pty.slavePath();
    Form1 form(settings, dialogs);
    if (!form.Form_Load()) {
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
        return 1;
    }
    form.show();
    QCoreApplication::processEvents();

    const QStringList crops = {"MANZANA", "NARANJA", "UVA",   "FRESA",
                               "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
    const QByteArray frame =
        platform::encodeCp1252(messages::composeStatusFrame(crops, {1, 1, 1, 1}));
    qsizetype perFrame = 0;
    for (const QString& c : crops)
        perFrame += 2 + c.size();

    const long startKb = peakKilobytes();
    std::printf("frame: %lld bytes, 8 crops, 4 wells; %d frames\n",
                static_cast<long long>(frame.size()), kFrames);
    std::printf("%-16s %12s %14s\n", "frames shown", "batch ms", "us per frame");

    // Each frame goes out as soon as the last one is on screen, so that every
    // frame is a read of its own, as on a real line.
    QElapsedTimer total;
    total.start();
    QElapsedTimer batch;
    batch.start();
    double firstBatch = 0;
    double lastBatch = 0;
    for (int i = 1; i <= kFrames; ++i) {
        if (!pty.write(frame))
            return 1;
        const qsizetype wanted = perFrame * i;
        while (form.txtCultivos->text().size() < wanted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (i % kBatch == 0) {
            const double ms = batch.nsecsElapsed() / 1e6;
            std::printf("%-16d %12.1f %14.1f\n", i, ms, ms * 1000 / kBatch);
            if (i == kBatch)
                firstBatch = ms;
            lastBatch = ms;
            batch.restart();
        }
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    if (form.txtCultivos->text().size() != perFrame * kFrames ||
        form.chkPozo4->checkState() != Qt::Checked) {
        std::fprintf(stderr, "the monitor did not show every frame\n");
        return 1;
    }
    std::printf("frames shown per second: %.0f\n", kFrames / seconds);
    std::printf("last batch / first batch: %.2f\n", lastBatch / firstBatch);
    std::printf("lines in txtCultivos: %d\n", form.txtCultivos->document()->blockCount());
    std::printf("peak memory: %ld kB (%ld kB before the frames)\n", peakKilobytes(), startKb);
    return 0;
}
