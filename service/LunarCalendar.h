#pragma once
// The Chinese lunar date of a Gregorian day as display text ("十一月廿五", "闰四月初一").
#include <string>

std::string lunarDateText(int year, int month, int day);
