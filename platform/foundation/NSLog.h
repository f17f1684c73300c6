#pragma once
// Free-form diagnostic lines to stderr, printf-style, capturable in tests.
#include <functional>
#include <string>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogText(const std::string& line);

// Tests install a sink to capture lines; an empty function restores stderr.
void NSLogSetSink(std::function<void(const std::string&)> sink);
