/*
 * Checks that each NSLog or NSLogText call reaches the installed sink as one whole line, be it
 * empty, very long or written from several threads at once. The fixture's sink gathers the lines
 * in a vector that the tests read afterwards.
 */
#include "NSLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct LogTest : ::testing::Test {
    std::vector<std::string> lines;
    void SetUp() override {
        NSLogSetSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink holds this, so it must not outlive the fixture.
    void TearDown() override { NSLogSetSink(nullptr); }
};

TEST_F(LogTest, SinkReceivesWholeFormattedLines) {
    NSLog("fullPath = %s", "/home/Documents/yy_ios");
    NSLog("%d,%d", 2013, 5);
    NSLog("%s", "");
    const std::string longText(20000, 'x');
    NSLog("long %s end", longText.c_str());
    NSLogText("当前无网络");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fullPath = /home/Documents/yy_ios");
    EXPECT_EQ(lines[1], "2013,5");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "long " + longText + " end");
    EXPECT_EQ(lines[4], "当前无网络");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) NSLog("thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    // The sink appends without a lock of its own, so the count of 4 times 100 depends on NSLog
    // calling it for one line at a time.
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& l : lines) EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

} // namespace
