// SPDX-License-Identifier: GPL-3.0-or-later
// The serial monitor under two loads, each in a window of its own on a
// pseudo-terminal:
// - line noise: frames of nothing but "#", each an empty crop line, 100,000
//   lines in all: what one line costs and the peak memory, which the bound on
//   the crop box must hold (--unbounded lifts the bound, for comparison);
// - a flood of real frames back to back: whether the cost per frame grows with
//   what the box already shows.
// Prints figures; not a test.
#include "messages/status_messages.h"
#include "monitor/Form1.h"
#include "monitor/text_box.h"
#include "platform/core/cp1252_codec.h"
#include "platform/widgets/event_gate.h"
#include "tests/support/pty_pair.h"
#include "tests/support/resident_memory.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long peakKilobytes() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

// A loaded monitor window on a pair of its own, counting the frames it shows.
struct Monitor {
    PtyPair pty;
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs{gate};
    std::unique_ptr<Form1> form;
    long shown = 0;       // frames shown
    qint64 consumed = 0;  // characters read from the line

    bool open() {
        if (!pty.isOpen()) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return false;
        }
        platform::MonitorSettings settings;
        settings.serialPort = pty.slavePath();
        form = std::make_unique<Form1>(settings, dialogs);
        if (!form->Form_Load()) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
            return false;
        }
        QObject::connect(form->Comm2, &FrameReader::chunkRead,
                         [this](FrameAssembler::Step step, const QString& text) {
                             consumed += text.size();
                             if (step == FrameAssembler::Step::Show) {
                                 ++consumed;  // its "@"
                                 ++shown;
                             }
                         });
        form->show();
        QCoreApplication::processEvents();
        return true;
    }

    // Writes one frame once the last one is on screen, so that every frame
    // ends a read of its own, as on a real line. A long frame goes in pieces
    // that the window reads before the next, as the terminal holds only so
    // much.
    bool send(const QByteArray& frame) {
        const long wanted = shown + 1;
        for (qsizetype at = 0; at < frame.size(); at += kPiece) {
            const QByteArray piece = frame.mid(at, kPiece);
            const qint64 read = consumed + piece.size();
            if (!pty.write(piece))
                return false;
            while (consumed < read)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        while (shown < wanted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    }
    static constexpr qsizetype kPiece = 4096;

    int lines() const { return form->txtCultivos->document()->blockCount(); }
};

bool noise(bool unbounded) {
    constexpr int kLines = 100000;
    constexpr int kPerFrame = 1000;
    Monitor m;
    if (!m.open())
        return false;
    if (unbounded)
        m.form->txtCultivos->keepNewest(0, 0, QString());
    const QByteArray frame = QByteArray(kPerFrame, '#') + '@';

    // Lines cost most while the box still grows; their cost is taken below
    // the bound, from the resident memory before and after.
    const int below = (Form1::kKeptLines - 1) / kPerFrame * kPerFrame;
    std::printf(
        "line noise: frames of %d \"#\" and \"@\", %d empty lines; bound %d lines, "
        "%lld characters%s\n",
        kPerFrame, kLines, Form1::kKeptLines, static_cast<long long>(Form1::kKeptChars),
        unbounded ? " (lifted)" : "");
    std::printf("%-12s %12s %14s %10s\n", "lines sent", "lines held", "resident kB", "peak kB");
    const long startKb = residentKilobytes();
    long belowKb = 0;
    for (int sent = kPerFrame; sent <= kLines; sent += kPerFrame) {
        if (!m.send(frame))
            return false;
        if (sent == below)
            belowKb = residentKilobytes();
        if (sent % 10000 == 0 || sent == below)
            std::printf("%-12d %12d %14ld %10ld\n", sent, m.lines(), residentKilobytes(),
                        peakKilobytes());
    }
    const QString& text = m.form->txtCultivos->text();
    if (!unbounded && !text.startsWith(Form1::olderLinesRemovedLine())) {
        std::fprintf(stderr, "the crop box does not say that lines were removed\n");
        return false;
    }
    std::printf("bytes per line below the bound: %.0f (%ld kB over %d lines)\n",
                (belowKb - startKb) * 1024.0 / below, belowKb - startKb, below);
    std::printf(
        "noise: lines held at the end %d, characters %lld, peak memory %ld kB "
        "(%ld kB before the noise)\n",
        m.lines(), static_cast<long long>(text.size()), peakKilobytes(), startKb);
    return true;
}

// Long lines: the character bound holds them.
bool longLines() {
    constexpr int kLines = 10000;
    constexpr int kLength = 1000;
    Monitor m;
    if (!m.open())
        return false;
    const QByteArray frame = (QByteArray(kLength, 'A') + '#').repeated(8) + '@';
    const long startKb = residentKilobytes();
    for (int sent = 8; sent <= kLines; sent += 8)
        if (!m.send(frame))
            return false;
    std::printf(
        "long lines: %d lines of %d characters; held at the end %d lines, %lld "
        "characters; resident %ld kB (%ld kB before), peak %ld kB\n",
        kLines, kLength, m.lines(), static_cast<long long>(m.form->txtCultivos->text().size()),
        residentKilobytes(), startKb, peakKilobytes());
    return true;
}

// The worst a frame can hold: the longest frame the monitor takes, all line
// breaks, so that each frame is thousands of lines, first in the frame being
// gathered and then in the crop box.
bool lineBreaks() {
    constexpr int kFrames = 20;
    Monitor m;
    if (!m.open())
        return false;
    const QByteArray frame = QByteArray(FrameAssembler::kLongestFrame - 1, '\n') + "#@";
    const long startKb = residentKilobytes();
    for (int i = 0; i < kFrames; ++i)
        if (!m.send(frame))
            return false;
    std::printf(
        "line breaks: %d frames of %lld bytes, %lld lines each; held at the end %d "
        "lines; resident %ld kB (%ld kB before), peak %ld kB\n",
        kFrames, static_cast<long long>(frame.size()),
        static_cast<long long>(FrameAssembler::kLongestFrame), m.lines(), residentKilobytes(),
        startKb, peakKilobytes());
    return true;
}

bool flood() {
    constexpr int kFrames = 10000;
    constexpr int kBatch = 1000;
    Monitor m;
    if (!m.open())
        return false;

    const QStringList crops = {"MANZANA", "NARANJA", "UVA",   "FRESA",
                               "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
    const QByteArray frame =
        platform::encodeCp1252(messages::composeStatusFrame(crops, {1, 1, 1, 1}));
    QString last;
    for (const QString& c : crops)
        last += QStringLiteral("\r\n") + c;

    std::printf("flood: frame of %lld bytes, 8 crops, 4 wells; %d frames\n",
                static_cast<long long>(frame.size()), kFrames);
    std::printf("%-16s %12s %14s\n", "frames shown", "batch ms", "us per frame");
    QElapsedTimer total;
    total.start();
    QElapsedTimer batch;
    batch.start();
    double firstBatch = 0;
    double lastBatch = 0;
    for (int i = 1; i <= kFrames; ++i) {
        if (!m.send(frame))
            return false;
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
    if (!m.form->txtCultivos->text().endsWith(last) ||
        m.form->chkPozo4->checkState() != Qt::Checked) {
        std::fprintf(stderr, "the monitor did not show every frame\n");
        return false;
    }
    std::printf("frames shown per second: %.0f\n", kFrames / seconds);
    std::printf("last batch / first batch: %.2f\n", lastBatch / firstBatch);
    std::printf("lines in txtCultivos: %d\n", m.lines());
    std::printf("peak memory: %ld kB\n", peakKilobytes());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool unbounded = argc > 1 && std::strcmp(argv[1], "--unbounded") == 0;
    std::printf("before any window: resident %ld kB, peak %ld kB\n", residentKilobytes(),
                peakKilobytes());
    if (!noise(unbounded))
        return 1;
    if (unbounded)
        return 0;
    if (!longLines() || !lineBreaks() || !flood())
        return 1;
    return 0;
}
