#pragma once
// The front ends' entry: parses the options, launches the application delegate and runs either
// the desktop window (SDL2) or the headless script driver.
//   --headless            no window even with a display
//   --script FILE         the headless script (default: the app's own tour)
//   --out DIR             where screenshots go (default out/)
//   --screen 480|568  --scale 1|2  --system 6.1|7.0  --home DIR  --manual-clock
//   --audio-out FILE      what the players play goes to FILE (WAV), written as clips end and
//                         at exit; in the window the sound device plays it too
//   --location LAT,LON    the device's position for the location manager (default Fuzhou)
//   --push-file FILE      window: F9 delivers FILE's JSON object as a remote notification
//                         (headless scripts use the push command)
//   --no-sms              the device cannot send text messages
//   --time-zone NAME      the device's zone (default $<PREFIX>_TIME_ZONE, else Asia/Shanghai)
// Local notifications due while the app was not running reach the delegate as the launch
// option; later ones are delivered while it runs. A home another running client holds is not
// used: the entry says so and returns 1.
#include "UIApplication.h"

#include <functional>
#include <string>

int SimAppMain(int argc, char** argv, std::function<Ref<UIApplicationDelegate>()> makeDelegate,
                  const std::string& defaultTour);
