#pragma once
// The clock the application reads "now" from. Production code asks
// base::Clock::now() (the device's local time); tests install a fixed or
// stepping clock so that texts depending on the time are predictable.

#include <QDateTime>

#include <functional>

namespace base {

class Clock {
public:
    // The device's local time now, or the test clock's time.
    static QDateTime now();
    // Installs a test clock; an empty function restores the device clock.
    static void setForTests(std::function<QDateTime()> clock);
};

// Restores the device clock when it goes out of scope.
class ScopedTestClock {
public:
    explicit ScopedTestClock(std::function<QDateTime()> clock) { Clock::setForTests(std::move(clock)); }
    explicit ScopedTestClock(const QDateTime& fixed) { Clock::setForTests([fixed] { return fixed; }); }
    ~ScopedTestClock() { Clock::setForTests({}); }
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

// Has the C library load the system's time zone once and keep it. Without
// TZ set it looks at the zone file again on every local time conversion (a
// file system call under a lock all threads share), which makes turning
// thousands of rows' times into local times slow. The zone is then the one
// in effect at start. Call first thing in main(), before any thread starts.
void keepSystemTimeZoneLoaded();

} // namespace base
