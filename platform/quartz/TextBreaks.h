#pragma once
// Where a wrapped line must not break: inside a number with its range and unit ("4～6℃",
// "-3℃", "3-4级", "15%") and inside the words the app names (AppIdentity::unbreakableWords),
// which the line breaker would otherwise split between any two Chinese characters.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Byte ranges [first, second) of the UTF-8 text, in order, not overlapping.
std::vector<std::pair<std::size_t, std::size_t>> unbreakableRanges(const std::string& text);
