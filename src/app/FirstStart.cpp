// The first start's advice: sending is off for every host until the operator ticks it.
#include "app/FirstStart.h"

#include <filesystem>
#include <system_error>

namespace tess {

std::vector<std::string> FirstStartAdvice(const TSettingsLocation& location) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(location.LoadPath, ec)) return {};
    return {
        "First start: no hosts.ini was found, so no host is ticked and nothing is sent yet.",
        "To send to a host, tick the box left of its address (to change the address first, "
        "tick \"Rec Enable\", type it, untick \"Rec Enable\"), and start the publisher.",
        "The settings are saved in " + location.SavePath + " when the window closes.",
    };
}

}  // namespace tess
