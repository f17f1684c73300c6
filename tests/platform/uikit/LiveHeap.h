#pragma once
// The bytes the program holds from the heap now: blocks handed out and not yet given back.
#include <cstddef>

std::size_t liveHeapBytes();
