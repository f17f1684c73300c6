// Every test program runs as the client: its names are set before any test (and before
// anything reads them).
#include "ClientIdentity.h"

namespace {
const bool gClientIdentitySet = [] {
    setAppIdentity(clientIdentity());
    return true;
}();
} // namespace
