// The local wall clock and the locale's time separator, read from the POSIX system.
#include "platform/DayTime.h"
#include "platform/DayTimeClock.h"

#include <chrono>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace tess {

using daytime::FloorDiv;
using daytime::kMillisPerDay;
using daytime::kMillisPerSecond;
using daytime::kUnixEpochDay;

std::int64_t DayTimeMillisNow() {
    using namespace std::chrono;
    const std::int64_t utcMillis =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t utcSeconds =
        static_cast<std::time_t>(FloorDiv(utcMillis, kMillisPerSecond));
    std::tm local{};
    std::int64_t offsetSeconds = 0;
    if (localtime_r(&utcSeconds, &local) != nullptr) {
        offsetSeconds = local.tm_gmtoff;
    }
    return kUnixEpochDay * kMillisPerDay + utcMillis + offsetSeconds * kMillisPerSecond;
}

char LocaleTimeSeparator() {
    // A private locale object from the environment: the process-wide locale stays as it is.
    const locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0)) {
        return ':';
    }
    char separator = ':';
    const char* format = nl_langinfo_l(T_FMT, timeLocale);
    if (format != nullptr) {
        for (const char* p = format; p[0] != '\0' && p[1] != '\0'; ++p) {
            if (p[0] == '%' && p[1] == 'H') {
                const auto next = static_cast<unsigned char>(p[2]);
                // Anything but a single separator mark keeps ':'.
                if (daytime::IsTimeSeparatorMark(next)) {
                    separator = static_cast<char>(next);
                }
                break;
            }
        }
    }
    freelocale(timeLocale);
    return separator;
}

}  // namespace tess
