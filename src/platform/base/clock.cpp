#include "platform/base/clock.h"

#include <ctime>

namespace base {

namespace {
std::function<QDateTime()>& testClock() {
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime Clock::now() {
    const auto& clock = testClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

void Clock::setForTests(std::function<QDateTime()> clock) { testClock() = std::move(clock); }

void keepSystemTimeZoneLoaded() {
#if defined(__GLIBC__)
    // ":/etc/localtime" names the file the C library reads without TZ; the
    // time zone classes of Qt know this value means the system's zone.
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}

} // namespace base
