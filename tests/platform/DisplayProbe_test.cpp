// The display check before the toolkit starts: the platforms that need a display, and a
// local X or Wayland socket that answers or not.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "platform/DisplayProbe.h"

namespace tess {
namespace {

// A listening Unix socket standing in for a display server; abstract when the name
// starts with '\0'. Nothing is ever accepted: the check only connects.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& name) : FName(name) {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        FOk = FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::listen(FFd, 4) == 0;
    }
    ~ListeningSocket() {
        if (FFd >= 0) ::close(FFd);
        if (!FName.empty() && FName[0] != '\0') ::unlink(FName.c_str());
    }
    bool Ok() const { return FOk; }

private:
    std::string FName;
    int FFd = -1;
    bool FOk = false;
};

class DisplayEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            FSaved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (FSaved[i]) {
                ::setenv(kNames[i], FSaved[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                             "QT_QPA_PLATFORM"};
    std::vector<std::optional<std::string>> FSaved;
};

// A display number no X server here uses: the test's own process id, far above the
// numbers desktops and Xvfb runs take.
std::string UnusedDisplayNumber() { return std::to_string(5000 + ::getpid() % 50000); }

TEST_F(DisplayEnvironment, NothingSetMeansNoDisplay) {
    const std::string reason = MissingDisplayReason("", "");
    EXPECT_NE(reason.find("DISPLAY is not set"), std::string::npos) << reason;
    EXPECT_NE(reason.find("WAYLAND_DISPLAY is not set"), std::string::npos) << reason;
}

TEST_F(DisplayEnvironment, PlatformsWithoutADisplayPass) {
    EXPECT_EQ(MissingDisplayReason("offscreen", ""), "");
    EXPECT_EQ(MissingDisplayReason("minimal", ""), "");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_EQ(MissingDisplayReason("", ""), "");
    // The command line's platform comes before the environment's.
    EXPECT_NE(MissingDisplayReason("xcb", ""), "");
}

TEST_F(DisplayEnvironment, LocalXDisplayMustAnswer) {
    const std::string number = UnusedDisplayNumber();
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    const std::string reason = MissingDisplayReason("xcb", "");
    EXPECT_NE(reason.find("no X server answers on display :" + number), std::string::npos)
        << reason;

    ListeningSocket server(std::string(1, '\0') + "/tmp/.X11-unix/X" + number);
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(MissingDisplayReason("xcb", ""), "");
    EXPECT_EQ(MissingDisplayReason("xcb:nograb", ""), "");
    EXPECT_EQ(MissingDisplayReason("", ""), "");  // the default platforms include X11
    ::setenv("DISPLAY", (":" + number + ".0").c_str(), 1);
    EXPECT_EQ(MissingDisplayReason("xcb", ""), "");
    // The command line's -display comes before DISPLAY.
    EXPECT_NE(MissingDisplayReason("xcb", ":" + UnusedDisplayNumber() + "1"), "");
}

TEST_F(DisplayEnvironment, RemoteXDisplayIsLeftToTheToolkit) {
    EXPECT_EQ(MissingDisplayReason("xcb", "localhost:10.0"), "");
}

TEST_F(DisplayEnvironment, WaylandSocketMustAnswer) {
    std::string folder = (::testing::TempDir() + "tess-wayland-XXXXXX");
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    EXPECT_NE(MissingDisplayReason("wayland", "").find("no Wayland compositor answers"),
              std::string::npos);
    {
        ListeningSocket compositor(folder + "/wayland-test");
        ASSERT_TRUE(compositor.Ok());
        EXPECT_EQ(MissingDisplayReason("wayland", ""), "");
        EXPECT_EQ(MissingDisplayReason("wayland;xcb", ""), "");
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_NE(MissingDisplayReason("wayland", "").find("XDG_RUNTIME_DIR"), std::string::npos);
    ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace tess
#endif
