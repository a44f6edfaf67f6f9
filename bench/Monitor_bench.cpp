// The UI thread's cost of refreshing four open monitors, and the tick rate with them open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "front/qt/MonitorWindow.h"
#include "front/qt/mainUnit.h"
#include "platform/NamedRegion.h"
#include "platform/Resolve.h"
#include "platform/UdpSocket.h"

namespace {

namespace fs = std::filesystem;

// A window sending UDP to a loopback host that never reads (the kernel drops what
// overflows), hosts A-D enabled on `selector` (5: "RND", every cell new at every tick;
// 6: "INC MODE", a frame that never changes), ticking every `tickMs` (0: the benchmark
// calls the ticks).
class MonitoredWindow {
public:
    MonitoredWindow(int selector, int tickMs) {
        FHost.Open();
        FHost.Bind(0, *tess::ParseDottedIpv4("127.0.0.71"));
        std::string pattern = (fs::temp_directory_path() / "tess-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        FFolder = pattern;
        const std::string s = std::to_string(selector);
        std::ofstream((FFolder / "hosts.ini").string())
            << "[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq="
            << tickMs << "\nportUDPClient=" << FHost.LocalPort()
            << "\n[Hosts]\nEditClientA=127.0.0.71\nEditClientB=127.0.0.71\n"
               "EditClientC=127.0.0.71\nEditClientD=127.0.0.71\n[Universal]\nComboBoxA="
            << s << "\nComboBoxB=" << s << "\nComboBoxC=" << s << "\nComboBoxD=" << s
            << "\n[Sending]\nCheckBoxA=1\nCheckBoxB=1\nCheckBoxC=1\nCheckBoxD=1\n";
        TmainFormOptions options;
        options.IniPath = (FFolder / "hosts.ini").string();
        for (int i = 0; i < 8; ++i) {
            options.RegionNames[i] = "TessBenchMonitor" + std::to_string(::getpid()) + "_" +
                                     std::to_string(i + 1);
        }
        FRegionNames = options.RegionNames;
        options.ErrorPresenter = [](const std::string&, bool) {};
        FForm = std::make_unique<TmainForm>(options);
        FForm->show();
    }
    ~MonitoredWindow() {
        FForm.reset();
        for (const std::string& name : FRegionNames) tess::NamedRegion::Unlink(name);
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
    void OpenFour() {
        for (int host = 1; host <= 4; ++host) FForm->OpenMonitor(host);
        QCoreApplication::processEvents();
    }
    TmainForm& Form() { return *FForm; }

private:
    tess::UdpSocket FHost;
    fs::path FFolder;
    std::array<std::string, 8> FRegionNames;
    std::unique_ptr<TmainForm> FForm;
};

// One refresh of all four monitors with its painting: the copy of each host's frame, the
// figures, the changed cells' repaint. A tick runs before each, outside the timing.
void BM_FourMonitorsRefresh(benchmark::State& state) {
    MonitoredWindow window(static_cast<int>(state.range(0)), 0);
    window.OpenFour();
    for (auto _ : state) {
        state.PauseTiming();
        window.Form().tmrSendTimer();
        state.ResumeTiming();
        for (TMonitorWindow* monitor : window.Form().Monitors()) monitor->Refresh();
        QCoreApplication::processEvents();  // the repaints
    }
    state.SetLabel(state.range(0) == 5 ? "RND: every cell changes" : "INC MODE: a steady frame");
}
BENCHMARK(BM_FourMonitorsRefresh)->Arg(5)->Arg(6)->Unit(benchmark::kMicrosecond);

// Frames sent per second to host A over 3 s of the real event loop at a 20 ms tick, with
// no monitor or with four open (refreshed by their own timers).
void BM_TickRateWithMonitors(benchmark::State& state) {
    MonitoredWindow window(5, 20);
    if (state.range(0) != 0) window.OpenFour();
    double perSecond = 0;
    for (auto _ : state) {
        const std::uint64_t before = window.Form().Server().HostFigures(1).SentTotal;
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perSecond = static_cast<double>(window.Form().Server().HostFigures(1).SentTotal - before) /
                    seconds;
    }
    state.counters["ticks_per_s"] = perSecond;
    state.counters["tick_period_ms"] = perSecond > 0 ? 1000.0 / perSecond : 0;
}
BENCHMARK(BM_TickRateWithMonitors)->Arg(0)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "bench_monitor";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
