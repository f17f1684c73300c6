#pragma once
// Shared pieces of the calendar engine tests: a device zone per test, dates from wall-clock
// fields, and fixture files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "LunarDB.h"
#include "NSDate.h"
#include "TestDataDir.h"

// Runs each test with the device in a fixed zone (UTC+8 unless the test changes it) and
// restores the system zone afterwards.
class LunarTest : public ::testing::Test {
protected:
    void SetUp() override { useZone(8 * 3600); }
    void TearDown() override {
        NSTimeZone::setDefaultTimeZone(nullptr);
        LunarDB::setDateRejectedHandler(nullptr);
    }
    void useZone(int secondsFromGMT) {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(secondsFromGMT));
    }
    // The instant of a wall-clock time in the device's zone.
    static NSDate at(int y, int m, int d, int hh = 16, int mm = 0) {
        NSDateComponents c;
        c.year = y;
        c.month = m;
        c.day = d;
        c.hour = hh;
        c.minute = mm;
        return NSCalendar::dateFromComponents(c).value();
    }
    // A fresh engine set to a wall-clock time.
    static Ref<LunarDB> engineAt(int y, int m, int d, int hh = 16, int mm = 0) {
        auto db = make<LunarDB>();
        db->setSolarDate(at(y, m, d, hh, mm));
        return db;
    }
};

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(QINGYU_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
