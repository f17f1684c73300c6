#pragma once
// What the screen audit lets pass on the screens the tests draw (the reference pictures' rows
// and the tour's shots), each for its reason.
#include "ScreenAudit.h"

namespace ScreenAuditExceptions {

// Whether the violation on the screen named (a reference picture's name, or a tour shot's file
// name without ".png") is one the screen shows by design.
bool excepted(const char* screen, const ScreenAudit::Violation& v);

} // namespace ScreenAuditExceptions
