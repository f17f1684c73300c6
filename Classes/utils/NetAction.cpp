#include "NetAction.h"
