// The event-loop helpers every test waits with.
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// A state that holds for a moment only (a page of a turning carousel):
// seen once, the wait has succeeded, whatever it is when the loop unwinds.
TEST(WaitUntil, AConditionSeenToHoldCountsEvenIfItStopsHolding) {
    int checks = 0;
    EXPECT_TRUE(testing_support::waitUntil([&] { return ++checks == 3; }, std::chrono::seconds(2)));
}

TEST(WaitUntil, AConditionThatNeverHoldsTimesOut) {
    EXPECT_FALSE(testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(50)));
}

} // namespace
