#pragma once
// The client's names as the platform takes them at start: its program, window title, bundle
// identifier, environment variables and the place list its location is found in.
#include "AppIdentity.h"

AppIdentity clientIdentity();
