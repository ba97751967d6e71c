#include "platform/base/clock.h"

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

} // namespace base
