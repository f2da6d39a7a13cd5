// SPDX-License-Identifier: GPL-3.0-or-later
// Compose and read of the link texts, at the sizes the links carry (up to eight
// crops and four wells) and beyond.
#include "messages/status_messages.h"
#include "platform/core/cp1252_codec.h"

#include <benchmark/benchmark.h>

namespace {

// Times composing, encoding, decoding and reading of the link texts, plus the recognition of
// remote commands, with Google Benchmark. Nearly all the cases share the two constants below, so
// their figures can be compared. Inputs are built before each timed loop, and results go to
// DoNotOptimize so that the compiler cannot drop the work.
const QStringList kEightCrops = {"MANZANA", "NARANJA", "UVA",   "FRESA",
                                 "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
const messages::WellValues kAllWells = {1, 1, 1, 1};

void BM_ComposeStatusFrame(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(messages::composeStatusFrame(kEightCrops, kAllWells));
    }
}
BENCHMARK(BM_ComposeStatusFrame);

void BM_ComposeStatusList(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(messages::composeStatusList(kEightCrops, kAllWells));
    }
}
BENCHMARK(BM_ComposeStatusList);

// Composes afresh on every pass, so the encoding alone costs roughly this figure less that of
// BM_ComposeStatusFrame.
void BM_ComposeAndEncodeFrame(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::encodeCp1252(messages::composeStatusFrame(kEightCrops, kAllWells)));
    }
}
BENCHMARK(BM_ComposeAndEncodeFrame);

void BM_ReadTokens(benchmark::State& state) {
    // A received text of state.range(0) repetitions of a full status list.
    QString text;
    for (int i = 0; i < state.range(0); ++i) {
        text += messages::composeStatusList(kEightCrops, kAllWells);
    }
    // Summing the wells gives the callback an effect that outlives the loop.
    int seen = 0;
    for (auto _ : state) {
        messages::readTokens(text, [&seen](const messages::Token& t) { seen += t.well; });
    }
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
// 1, 100 and 1000 lists in one text show whether the cost per list grows with the length.
BENCHMARK(BM_ReadTokens)->Arg(1)->Arg(100)->Arg(1000);

// Encoded once, outside the loop: only decoding and reading are timed.
void BM_DecodeAndRead(benchmark::State& state) {
    const QByteArray bytes =
        platform::encodeCp1252(messages::composeStatusFrame(kEightCrops, kAllWells));
    int seen = 0;
    for (auto _ : state) {
        messages::readTokens(platform::decodeCp1252(bytes),
                             [&seen](const messages::Token& t) { seen += t.well; });
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_DecodeAndRead);

void BM_RecogniseCommand(benchmark::State& state) {
    const QString texts[] = {"inicio", "detener", "INICIO", "inicio\r\n"};
    int i = 0;
    for (auto _ : state) {
        // The mask walks the four texts in turn (0, 1, 2, 3, 0) and depends on there being exactly
        // four.
        benchmark::DoNotOptimize(messages::recogniseRemoteCommand(texts[i++ & 3]));
    }
}
BENCHMARK(BM_RecogniseCommand);

}  // namespace

BENCHMARK_MAIN();
