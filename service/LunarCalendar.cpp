#include "LunarCalendar.h"

std::string lunarDateText(int, int, int) { return ""; }
