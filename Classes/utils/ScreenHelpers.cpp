/*
 * Raises the notice through ShareFun; the empty last title means no second button.
 */
#include "ScreenHelpers.h"

#include "ShareFun.h"

void alert(const std::string& message) {
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", message, "确定", "");
}
