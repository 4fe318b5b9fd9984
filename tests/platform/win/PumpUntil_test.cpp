#include "tests/support/PumpUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/win/MessageLoop.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The waits of the tests for long work: it goes on for as long as it keeps
// moving, however much longer than the patience that is, and it gives up
// once the patience went by without a move. A small patience keeps this quick.
const milliseconds kSmallPatience{60};

// A count that moves every `step` until `moving` went by, then stands.
class Work {
public:
    Work(milliseconds step, milliseconds moving) : step_(step), moving_(moving) {}
    long long Progress() const { return std::min(Elapsed(), moving_) / step_; }
    milliseconds Elapsed() const { return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start_); }

private:
    const steady_clock::time_point start_ = steady_clock::now();
    const milliseconds step_;
    const milliseconds moving_;
};

TEST(PumpWhileProgressing, WaitsPastThePatienceWhileTheWorkMovesAndGivesUpOnceItStands) {
    win::MessageLoop loop;
    {
        SCOPED_TRACE("work that moves for five times the patience, then ends");
        const Work work(kSmallPatience / 4, 5 * kSmallPatience);
        EXPECT_TRUE(test::PumpWhileProgressing(
            loop, [&] { return work.Elapsed() >= 5 * kSmallPatience; }, [&] { return work.Progress(); },
            kSmallPatience));
        EXPECT_GE(work.Elapsed().count(), (5 * kSmallPatience).count());
    }
    {
        SCOPED_TRACE("work that moves for three times the patience, then stalls");
        const Work work(kSmallPatience / 4, 3 * kSmallPatience);
        // Ends long after the patience, so that a wait that never gives up
        // is seen ending with the work instead of hanging the test.
        const milliseconds ends = 100 * kSmallPatience;
        EXPECT_FALSE(test::PumpWhileProgressing(
            loop, [&] { return work.Elapsed() >= ends; }, [&] { return work.Progress(); }, kSmallPatience));
        EXPECT_GE(work.Elapsed().count(), (4 * kSmallPatience).count()) << "it waited the patience after the last move";
        EXPECT_LT(work.Elapsed().count(), ends.count());
    }
}

}  // namespace
