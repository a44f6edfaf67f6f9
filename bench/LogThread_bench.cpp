// Hand-in cost of TLogThread::AddLine from one and from four threads, with a discarding view.
#include <benchmark/benchmark.h>

#include <string>

#include "log/logThreadUnit.h"
#include "platform/DayTime.h"

namespace {

class DiscardingLogCallback : public TLogThreadCallback {
public:
    void WriteLog(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
};

// One log thread for the whole run, shared by all benchmark threads as by the workers.
TLogThread& SharedLog() {
    static DiscardingLogCallback callback;
    static TLogThread log(&callback);
    return log;
}

void BM_AddLine(benchmark::State& state) {
    TLogThread& log = SharedLog();
    const std::string text = "Sended data to B";
    for (auto _ : state) {
        log.AddLine(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLine)->Threads(1)->Threads(4)->UseRealTime();

// The part of a hand-in spent on the clock and the stamp text.
void BM_StampNow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tess::FormatDayTimeStamp(tess::DayTimeMillisNow()));
    }
}
BENCHMARK(BM_StampNow);

}  // namespace

BENCHMARK_MAIN();
