// Windows build: the local wall clock and the user's time separator, read from Windows.
#include "platform/DayTime.h"
#include "platform/DayTimeClock.h"

#include <windows.h>

namespace tess {

std::int64_t DayTimeMillisNow() {
    // The local wall clock as Windows keeps it (time zone and daylight saving applied),
    // to the millisecond.
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return DayTimeMillisFromCivil(local.wYear, local.wMonth, local.wDay, local.wHour,
                                  local.wMinute, local.wSecond, local.wMilliseconds);
}

char LocaleTimeSeparator() {
    // The user's time separator from the regional settings.
    char text[8] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, text, sizeof text);
    // Anything but a single separator mark keeps ':'.
    if (length != 2) return ':';
    const auto mark = static_cast<unsigned char>(text[0]);
    if (daytime::IsTimeSeparatorMark(mark)) return static_cast<char>(mark);
    return ':';
}

}  // namespace tess
