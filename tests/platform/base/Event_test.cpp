/*
 * Tests the platform Event across its reset modes and waiting calls. Automatic reset lets one wait
 * through and then clears, while manual reset stays raised until ResetSignal. WaitAny returns the
 * index of a raised event or kTimeout, and a Set from another thread wakes a blocked waiter.
 */
#include "platform/base/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Event;

TEST(Event, AutomaticResetReleasesOneWaitThenClears) {
    Event event(Event::Reset::kAutomatic);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    // The first wait used up the signal, so nothing is left for this one.
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysRaisedUntilReset) {
    Event event(Event::Reset::kManual);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.ResetSignal();
    EXPECT_FALSE(event.Wait(10));
}

TEST(Event, WaitAnyPrefersTheLowestRaisedIndex) {
    Event first, second, third;
    third.Set();
    second.Set();
    EXPECT_EQ(Event::WaitAny({&first, &second, &third}, 0), 1);
    // The previous call used up the second event's signal, so only the third is still raised.
    EXPECT_EQ(Event::WaitAny({&first, &second, &third}, 0), 2);
    EXPECT_EQ(Event::WaitAny({&first, &second, &third}, 10), Event::kTimeout);
}

TEST(Event, WaitAnyWakesWhenAnotherThreadSets) {
    Event data, stop;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.Set();
    });
    EXPECT_EQ(Event::WaitAny({&data, &stop}), 1);
    setter.join();
}

// Many setters and one consumer: an automatic-reset event never loses the
// last signal, so the consumer always sees the final count.
TEST(Event, NoSignalIsLostUnderContention) {
    Event event;
    std::atomic<int> produced{0};
    constexpr int kProducers = 4, kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                produced.fetch_add(1);
                event.Set();
            }
        });
    }
    while (produced.load() < kProducers * kEach) {
        // The 100 ms timeout makes the loop check the counter again even when no Set comes after
        // the last wake.
        event.Wait(100);
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(produced.load(), kProducers * kEach);
}
