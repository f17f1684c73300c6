#pragma once
// Program-wide globals of the shell and services.
#include <string>

// The weather service's address, chosen at launch by the user-defaults integer url_type
// (see ServiceHosts::serviceUrlForUrlType) and read by every request builder. Main thread.
extern std::string gServiceUrl;
