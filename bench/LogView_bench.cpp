// Appending one 20-line log batch to the window's full log view, scrolled to the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QScrollBar>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/NamedRegion.h"
#include "app/MainFormControls.h"
#include "front/qt/LogView.h"
#include "front/qt/mainUnit.h"

namespace {

namespace fs = std::filesystem;

// A batch as the log thread delivers it: stamped lines joined by CR LF.
std::string Batch(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += "\r\n";
        text += "2026.03.15 10:00:00.000: Try to send data to " + std::string(1, 'A' + i % 4);
    }
    return text;
}

// A quiet window (UDP, hosts disabled, no ticks) with its log shown and the view full.
class FullLogWindow {
public:
    FullLogWindow() {
        std::string pattern = (fs::temp_directory_path() / "tess-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        FFolder = pattern;
        std::ofstream((FFolder / "hosts.ini").string())
            << "[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=0\n";

        TmainFormOptions options;
        options.IniPath = (FFolder / "hosts.ini").string();
        for (int i = 0; i < 8; ++i) {
            options.RegionNames[i] = "TessBenchLogView" + std::to_string(::getpid()) + "_" +
                                     std::to_string(i + 1);
        }
        FRegionNames = options.RegionNames;
        options.ErrorPresenter = [](const std::string&, bool) {};
        FForm = std::make_unique<TmainForm>(options);
        FForm->findChild<QCheckBox*>("logCheckBox")->setChecked(true);
        FForm->show();
        Memo = FForm->findChild<TLogView*>("logMemo");

        const std::string thousand = Batch(1000);
        for (int i = 0; i < tess::kLogViewMaxLines / 1000; ++i) FForm->Server().WriteLog(thousand);
        QCoreApplication::processEvents();
        ScrollToEnd();
        QCoreApplication::processEvents();
    }

    ~FullLogWindow() {
        FForm.reset();
        for (const std::string& name : FRegionNames) tess::NamedRegion::Unlink(name);
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }

    void ScrollToEnd() const {
        QScrollBar* bar = Memo->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    bool AtEnd() const {
        const QScrollBar* bar = Memo->verticalScrollBar();
        return bar->value() == bar->maximum();
    }

    TmainForm& Form() { return *FForm; }
    TLogView* Memo = nullptr;

private:
    fs::path FFolder;
    std::array<std::string, 8> FRegionNames;
    std::unique_ptr<TmainForm> FForm;
};

FullLogWindow& Window() {
    static FullLogWindow window;
    return window;
}

// The whole path of one batch: queued from the log thread's call, appended on the UI
// thread, the oldest lines dropped, the view kept at the end and repainted. 20 lines is
// what four TCP hosts log in a batch; 1000 a batch of a reply flood.
void BM_AppendBatchToFullView(benchmark::State& state) {
    FullLogWindow& window = Window();
    const int lines = static_cast<int>(state.range(0));
    const std::string batch = Batch(lines);
    for (auto _ : state) {
        window.Form().Server().WriteLog(batch);
        QCoreApplication::processEvents();
    }
    if (window.Memo->Model().Lines().Count() != tess::kLogViewMaxLines || !window.AtEnd()) {
        state.SkipWithError("the view is not full or not at its end");
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_AppendBatchToFullView)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "bench_logview";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
