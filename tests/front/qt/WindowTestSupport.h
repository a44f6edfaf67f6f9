// Support for the headless window tests: the application, a scratch folder, test regions.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DayTime.h"
#include "platform/NamedRegion.h"
#include "app/MainFormControls.h"
#include "front/qt/LogView.h"
#include "front/qt/mainUnit.h"

namespace tess::uitest {

// The one QApplication of the test program, made on first use and never destroyed: Qt
// makes some of its own objects (the pointing devices of a popup menu or a moved cursor)
// only after the application, so their registries would be gone before an application
// destroyed at exit deletes them.
inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Processes events until `done` holds or `timeoutMs` has passed; true if it held.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The background an address field really paints, sampled right of its text.
inline QColor FieldColour(QLineEdit* edit) {
    const QImage image = edit->grab().toImage();
    return image.pixelColor(image.width() - 8, image.height() / 2);
}

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 128, 0);

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// UDP with every host disabled, replies on a port of the system's choosing, and a tick
// too slow to fire during a test: nothing leaves the machine, ticks run when called.
// The log view's kept lines, oldest first.
inline std::vector<std::string> MemoLines(const TLogView* memo) {
    std::vector<std::string> lines;
    const tess::TLogLines& kept = memo->Model().Lines();
    for (std::int64_t n = kept.First(); n < kept.End(); ++n) lines.push_back(kept.Line(n));
    return lines;
}

inline const char kQuietIni[] =
    "[MainData]\n"
    "TCPRadioButton=0\n"
    "UDPRadioButton=1\n"
    "portUDPServer=0\n"
    "TmrFriq=60000\n";

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        TestApp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tess-ui-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FFolder = pattern;
        static int run = 0;
        ++run;
        for (int i = 0; i < static_cast<int>(FRegionNames.size()); ++i) {
            FRegionNames[i] = "TessUiTest" + std::to_string(::getpid()) + "_" +
                              std::to_string(run) + "_" + std::to_string(i + 1);
        }
    }

    void TearDown() override {
        FForm.reset();
        for (const std::string& name : FRegionNames) NamedRegion::Unlink(name);
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }

    std::string IniPath() const { return (FFolder / "hosts.ini").string(); }

    void WriteIni(const std::string& text) const {
        std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    TmainFormOptions Options() {
        TmainFormOptions options;
        options.IniPath = IniPath();
        options.RegionNames = FRegionNames;
        options.Message = [this](const std::string& text) { FMessages.push_back(text); };
        options.ErrorPresenter = [this](const std::string& text, bool) { FReports.push_back(text); };
        options.SecondsClock = [this] { return FNow.load(); };
        return options;
    }

    TmainForm& MakeForm(const std::string& ini = kQuietIni) {
        WriteIni(ini);
        FForm = std::make_unique<TmainForm>(Options());
        return *FForm;
    }

    template <typename T>
    T* Control(const char* name) const {
        T* control = FForm->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Writes `text` into universe region 1..8 as the publisher would.
    void Publish(int universe, const std::string& text) const {
        NamedRegion region;
        ASSERT_TRUE(region.Create(FRegionNames[universe - 1]));
        ASSERT_TRUE(region.Map());
        ASSERT_TRUE(region.WriteText(text));
    }

    std::filesystem::path FFolder;
    std::array<std::string, 8> FRegionNames;
    std::vector<std::string> FMessages;
    std::vector<std::string> FReports;
    // A day-time second count of 2026; tests step it past the link hold-off.
    std::atomic<std::int64_t> FNow{DayTimeMillisFromCivil(2026, 3, 15, 10, 0, 0, 0) / 1000};
    std::unique_ptr<TmainForm> FForm;
};

}  // namespace tess::uitest
