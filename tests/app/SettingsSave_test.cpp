// Saving hosts.ini: the new file's layout, in-place updates of an existing one, and
// failed or interrupted saves that leave the old file whole.
#include "app/Settings.h"
#include "platform/AtomicFile.h"

#include "TempFolder.h"
#include "common/DefaultHostsIni.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>

namespace tess {
namespace {

namespace fs = std::filesystem;
using test::kDefaultHostsIni;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// No temporary file of a save ("hosts.ini.tmp-…") is left in `folder`.
bool NoTemporaryFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("hosts.ini.tmp", 0) == 0) return false;
    return true;
}

class SettingsSave : public ::testing::Test {
protected:
    TempFolder FFolder;
    std::string FPath = FFolder.File("hosts.ini");
};

#ifndef _WIN32
// The rename has put the new file in place; a folder flush that fails after it does not
// turn the save into a failed one.
TEST_F(SettingsSave, FolderFlushFailingAfterTheRenameIsStillASavedFile) {
    static int flushes = 0;
    flushes = 0;
    SetFolderFlushForTests([](const std::string&) {
        ++flushes;
        return false;
    });
    TSettings s;
    s.EditName[1] = "Flushed or not";
    EXPECT_NO_THROW(SaveSettings(FPath, s));
    SetFolderFlushForTests(nullptr);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(LoadSettings(FPath).EditName[1], "Flushed or not");
    EXPECT_TRUE(NoTemporaryFile(FFolder.Path()));
}
#endif

TEST_F(SettingsSave, NewFileHoldsEverySectionAndKeyInSaveOrder) {
    SaveSettings(FPath, TSettings{});
    EXPECT_EQ(ReadText(FPath), kDefaultHostsIni);
    EXPECT_TRUE(NoTemporaryFile(FFolder.Path()));
}

TEST_F(SettingsSave, WhatIsSavedLoadsBackTheSame) {
    TSettings s;
    s.TmrFriq = 0;
    s.PacketSize = 1500;
    s.Port = 65535;
    s.TCPRadioButton = false;
    s.UDPRadioButton = true;
    s.mainFormTop = -30;
    s.mainFormLeft = 1920;
    s.EditClient = {"127.0.0.99", "", "lighting-desk", "127.0.0.1"};
    s.ComboBox = {0, -1, 7, 4};
    s.CheckBox = {true, false, true, true};
    s.EditName = {"Ünïcödé", "a=b;c", "[Names]", "x"};
    SaveSettings(FPath, s);
    const TSettings r = LoadSettings(FPath);
    EXPECT_EQ(r.TmrFriq, s.TmrFriq);
    EXPECT_EQ(r.PacketSize, s.PacketSize);
    EXPECT_EQ(r.Port, s.Port);
    EXPECT_EQ(r.TCPRadioButton, s.TCPRadioButton);
    EXPECT_EQ(r.UDPRadioButton, s.UDPRadioButton);
    EXPECT_EQ(r.mainFormTop, s.mainFormTop);
    EXPECT_EQ(r.mainFormLeft, s.mainFormLeft);
    EXPECT_EQ(r.EditClient, s.EditClient);
    EXPECT_EQ(r.ComboBox, s.ComboBox);
    EXPECT_EQ(r.CheckBox, s.CheckBox);
    EXPECT_EQ(r.EditName, s.EditName);
}

TEST_F(SettingsSave, ValuesAsHeldAreWrittenBack) {
    WriteText(FPath, "[MainData]\nPort=70000\nPacketSize=0x20\n[Universal]\nComboBoxB=9\n");
    SaveSettings(FPath, LoadSettings(FPath));
    const std::string text = ReadText(FPath);
    EXPECT_NE(text.find("Port=4464\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PacketSize=32\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ComboBoxB=-1\n"), std::string::npos) << text;
}

TEST_F(SettingsSave, ExistingFileKeepsItsOrderWithValuesReplacedInPlace) {
    WriteText(FPath,
              "; Tessavirel hosts, edited by hand\r\n"
              "[names]\r\n"
              "editnamea = Old A\r\n"
              "Comment=kept as it is\r\n"
              "\r\n"
              "[MAINDATA]\r\n"
              "port=1\r\n"
              "; the tick\r\n"
              "TMRFRIQ=5\r\n"
              "Extra=unknown key\r\n"
              "\r\n"
              "[Other]\r\n"
              "k=v\r\n"
              "[Hosts]\r\n"
              "EditClientD=1.2.3.4\r\n"
              "EditClientA=4.3.2.1\r\n");
    TSettings s;
    s.EditName[0] = "New A";
    s.Port = 2;
    s.TmrFriq = 6;
    s.EditClient = {"a", "b", "c", "d"};
    SaveSettings(FPath, s);
    EXPECT_EQ(ReadText(FPath),
              "; Tessavirel hosts, edited by hand\r\n"
              "[names]\r\n"
              "editnamea = New A\r\n"
              "Comment=kept as it is\r\n"
              "EditNameB=No Name B\r\n"
              "EditNameC=No Name C\r\n"
              "EditNameD=No Name D\r\n"
              "\r\n"
              "[MAINDATA]\r\n"
              "port=2\r\n"
              "; the tick\r\n"
              "TMRFRIQ=6\r\n"
              "Extra=unknown key\r\n"
              "PacketSize=1028\r\n"
              "portUDPClient=20001\r\n"
              "portUDPServer=20002\r\n"
              "TCPRadioButton=1\r\n"
              "UDPRadioButton=0\r\n"
              "mainFormTop=100\r\n"
              "mainFormLeft=100\r\n"
              "\r\n"
              "[Other]\r\n"
              "k=v\r\n"
              "[Hosts]\r\n"
              "EditClientD=d\r\n"
              "EditClientA=a\r\n"
              "EditClientB=b\r\n"
              "EditClientC=c\r\n"
              "\r\n"
              "[Universal]\r\n"
              "ComboBoxA=1\r\n"
              "ComboBoxB=3\r\n"
              "ComboBoxC=5\r\n"
              "ComboBoxD=7\r\n"
              "\r\n"
              "[Sending]\r\n"
              "CheckBoxA=0\r\n"
              "CheckBoxB=0\r\n"
              "CheckBoxC=0\r\n"
              "CheckBoxD=0\r\n");
}

TEST_F(SettingsSave, NameTypedWithALineBreakStaysOnItsLine) {
    TSettings s;
    s.EditName[0] = "Bob\r\n[MainData]\r\nPort=1";
    s.EditName[1] = "Ann\nEve";
    SaveSettings(FPath, s);
    const TSettings r = LoadSettings(FPath);
    EXPECT_EQ(r.EditName[0], "Bob");
    EXPECT_EQ(r.EditName[1], "Ann");
    EXPECT_EQ(r.Port, 20000);
}

#ifndef _WIN32  // POSIX permissions; symbolic links need a privilege on Windows
TEST_F(SettingsSave, KeepsTheFilePermissionsAndASymbolicLink) {
    const std::string real = FFolder.File("real.ini");
    WriteText(real, "[MainData]\nPort=1\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, FPath);
    SaveSettings(FPath, TSettings{});
    EXPECT_TRUE(fs::is_symlink(FPath));
    EXPECT_EQ(LoadSettings(real).Port, 20000);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

// Whatever stops a save, the error names the file's full path and nothing is changed.
TEST_F(SettingsSave, FailedSaveNamesThePathAndLeavesTheOldFileAsItWas) {
    const std::string old = "; precious\n[MainData]\nPort=1234\n";
    struct TCase {
        const char* what;
        std::string path;
        void (*prepare)(const std::string& path);
        std::string reason;
    };
    const TCase cases[] = {
        {"folder missing", FFolder.File("no/such/folder/hosts.ini"), [](const std::string&) {},
#ifndef _WIN32
         "the folder " + FFolder.File("no") + " does not exist"},
#else
         ""},
#endif
        {"target is a folder", FFolder.File("dir.ini"),
         [](const std::string& path) { fs::create_directory(path); }, "it is a folder, not a file"},
    };
    WriteText(FPath, old);
    for (const TCase& c : cases) {
        c.prepare(c.path);
        try {
            SaveSettings(c.path, TSettings{});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ESettingsWriteError& e) {
            // The full path in the system's own separators, then why.
            const std::string said = e.what();
            EXPECT_EQ(said.rfind("Cannot write settings file " +
                                     fs::path(c.path).make_preferred().string() + ": ", 0),
                      0u)
                << said;
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        }
        EXPECT_EQ(ReadText(FPath), old) << c.what;
    }
}

TEST_F(SettingsSave, ErrorNamesTheAbsolutePathForARelativeOne) {
    const fs::path before = fs::current_path();
    fs::current_path(FFolder.Path());
    try {
        SaveSettings("missing/hosts.ini", TSettings{});
        ADD_FAILURE() << "no error";
    } catch (const ESettingsWriteError& e) {
        const std::string said = e.what();
        EXPECT_EQ(said.rfind("Cannot write settings file " +
                                 (fs::current_path() / "missing/hosts.ini").make_preferred().string() +
                                 ": ",
                             0),
                  0u)
            << said;
    }
    fs::current_path(before);
}

// A write that fails half-way (here: the file size limit) is a save interrupted before
// the rename: the old file stays complete and the partial temporary file is removed.
#ifndef _WIN32  // RLIMIT_FSIZE is POSIX
TEST_F(SettingsSave, WriteFailingHalfWayLeavesTheOldCompleteFile) {
    SaveSettings(FPath, TSettings{});
    const std::string old = ReadText(FPath);
    TSettings changed;
    changed.Port = 1;

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
        SaveSettings(FPath, changed);
    } catch (const ESettingsWriteError& e) {
        thrown = true;
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write settings file " + FPath +
                      ": writing the temporary file: " + std::strerror(EFBIG));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadText(FPath), old);
    EXPECT_TRUE(NoTemporaryFile(FFolder.Path()));
    // The next save goes through.
    SaveSettings(FPath, changed);
    EXPECT_EQ(LoadSettings(FPath).Port, 1);
}
#endif

#ifndef _WIN32  // fork and kill are POSIX
// A process killed at any moment of a save leaves either the old or the new file whole.
TEST_F(SettingsSave, KillDuringSaveLeavesOldOrNewCompleteFile) {
    TSettings first;
    TSettings second;
    second.Port = 4321;
    second.EditName[3] = std::string(1500, 'n');
    TempFolder reference;
    SaveSettings(reference.File("a.ini"), first);
    SaveSettings(reference.File("b.ini"), second);
    const std::string textA = ReadText(reference.File("a.ini"));
    const std::string textB = ReadText(reference.File("b.ini"));
    SaveSettings(FPath, first);

    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (int i = 0;; ++i) {
                    SaveSettings(FPath, (i % 2) ? first : second);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 300 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
        const std::string now = ReadText(FPath);
        ASSERT_TRUE(now == textA || now == textB) << "round " << round << ":\n" << now;
    }
    // A temporary file left by the kill does not stand in the way of the next save, which
    // leaves none of its own.
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(FFolder.Path()))
            if (entry.path().filename().string().rfind("hosts.ini.tmp", 0) == 0) ++count;
        return count;
    };
    const int left = temporaries();
    SaveSettings(FPath, second);
    EXPECT_EQ(ReadText(FPath), textB);
    EXPECT_EQ(temporaries(), left);
}
#endif

#ifndef _WIN32  // /proc/self/exe
TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram) {
    const std::string folder = ExecutableDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(fs::path(folder + "test_app"), fs::read_symlink("/proc/self/exe"));
}
#endif

#ifdef _WIN32
TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram) {
    const std::string folder = ExecutableDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(fs::exists(folder + "test_app.exe")) << folder;
}
#endif

}  // namespace
}  // namespace tess
