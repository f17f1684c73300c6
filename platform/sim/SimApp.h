#pragma once
// The front ends' entry: parses the options, launches the application delegate and runs either
// the desktop window (SDL2) or the headless script driver.
//   --headless            no window even with a display
//   --script FILE         the headless script (default: the app's own tour)
//   --out DIR             where screenshots go (default out/)
//   --screen 480|568  --scale 1|2  --system 6.1|7.0  --home DIR  --manual-clock
#include "UIApplication.h"

#include <functional>
#include <string>

int QingyuAppMain(int argc, char** argv, std::function<Ref<UIApplicationDelegate>()> makeDelegate,
                  const std::string& defaultTour);
