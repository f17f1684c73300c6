#pragma once
// What a page may hold, known to both sides: the client cuts what it fetches to the page's
// size, the page process cuts the document to the rest.
#include <cstddef>

// The bounds on what a page may hold, one set for the process (tests and benchmarks change
// them). A page past a bound is cut there; what is left is shown.
struct WebPageLimits {
    std::size_t pageBytes = 2u << 20;   // a page as it arrives (network, string, file)
    // Elements of the tree, and characters of its text. Layout keeps about 2.5 KB for every
    // element and 0.3 KB for every word (every Chinese character): this much stays within a
    // few tens of megabytes and is laid out (in the page process) well within a second;
    // service pages hold a small part of it.
    std::size_t elements = 10000;
    std::size_t characters = 100000;
    // Attributes of one element, and of the page: past them, elements come without the rest.
    std::size_t attributes = 64;
    std::size_t pageAttributes = 30000;
    std::size_t markupBytes = 1u << 20; // innerHTML and textContent set by a script
    std::size_t titleBytes = 4u << 10;  // document.title set by a script
    static WebPageLimits& shared();
};
