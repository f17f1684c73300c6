#pragma once
// A screen with a manual clock and a key window, and a finger to tap and drag with.
#include "ScreenTest.h"

using UIFixture = ScreenTest;
