/*
 * Builds one set of limits on first call and hands out that same object afterwards.
 */
#include "WebPageLimits.h"

WebPageLimits& WebPageLimits::shared() {
    static WebPageLimits limits;
    return limits;
}
