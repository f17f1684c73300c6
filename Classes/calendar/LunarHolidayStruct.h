#pragma once
// A holiday record by lunar month and day. The calendar engine declares its holiday lists with it
// but holds no holidays.
#include "HolidayRecord.h"

class LunarHolidayStruct : public HolidayRecord {};
