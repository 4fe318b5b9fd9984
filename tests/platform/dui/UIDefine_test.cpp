/*
 * Tests CEventSource, a list of handlers that each get the event's argument and return whether the
 * event should go on. Calling the source runs the handlers in the order they were added and
 * returns false once one returns false. An empty source returns true. Clear empties it. A call
 * runs the handlers the source held when the call began.
 */
#include "platform/dui/UIDefine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using DuiLib::CEventSource;

TEST(EventSource, AnEmptySourceLetsTheEventGoOn) {
    CEventSource source;
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_TRUE(source(nullptr));
    source.Clear();
    EXPECT_TRUE(source(nullptr));
}

TEST(EventSource, HandlersRunInOrderUntilOneStopsTheEvent) {
    CEventSource source;
    std::string log;
    source += [&log](void*) {
        log += "a";
        return true;
    };
    source += [&log](void*) {
        log += "b";
        return false;
    };
    source += [&log](void*) {
        log += "c";
        return true;
    };
    EXPECT_FALSE(source.IsEmpty());
    // The second handler returns false, so the third never runs and the call returns false.
    EXPECT_FALSE(source(nullptr));
    EXPECT_EQ(log, "ab");
    source.Clear();
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_TRUE(source(nullptr));
    EXPECT_EQ(log, "ab");
}

// A handler may clear its own source or add to it while the event runs: the
// event goes on with the handlers it started with.
TEST(EventSource, HandlersMayChangeTheirSourceWhileItRuns) {
    CEventSource source;
    std::string log;
    source += [&](void*) {
        log += "clear ";
        source.Clear();
        source += [&log](void*) {
            log += "added ";
            return true;
        };
        return true;
    };
    source += [&log](void*) {
        log += "second ";
        return true;
    };
    EXPECT_TRUE(source(nullptr));
    // The first handler cleared the source, yet the second still runs in this call. The handler
    // added meanwhile waits for the next call.
    EXPECT_EQ(log, "clear second ");
    EXPECT_TRUE(source(nullptr));
    EXPECT_EQ(log, "clear second added ");
}

}  // namespace
