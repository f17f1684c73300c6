#include "Globals.h"

std::string gServiceUrl;
