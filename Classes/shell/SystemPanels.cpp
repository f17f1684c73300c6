/*
 * Connects the ShareFun hooks to real panels: alerts, the status overlay, the share sheet, the SMS
 * composer and text measuring. Each hook is filled only while it is empty, so one set beforehand
 * stays and a second call changes nothing. The hooks look up the home screen and the overlay when
 * they run, so installing them does not require either to exist yet.
 */
#include "SystemPanels.h"

#include "Globals.h"
#include "MFMessageComposeViewController.h"
#include "MainViewController.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIStringDrawing.h"
#include "UITextView.h"

#include <limits>

void installSystemPanels() {
    ShareFunHooks& h = ShareFun::hooks();
    if (!h.alert) {
        h.alert = [](const std::string& title, const std::string& message, const std::string& cancel,
                     const std::string& other) {
            std::vector<std::string> others;
            // An empty title adds no button: the root screen's start-up failure passes "" and gets
            // an alert with the cancel button alone.
            if (!other.empty()) others.push_back(other);
            make<UIAlertView>(title, message, nullptr, cancel, others)->show();
        };
    }
    if (!h.message) {
        h.message = [](const std::string& text, double seconds) {
            if (!gStatusHud) return;
            gStatusHud->setCaption(text);
            // The overlay is shared, so an activity indicator left on by earlier use is switched
            // off for a plain message.
            gStatusHud->setActivity(false);
            gStatusHud->show();
            gStatusHud->hideAfter(seconds);
        };
    }
    if (!h.shareSheet) {
        h.shareSheet = [](const Ref<UIView>& view) {
            auto sheet = make<UIActionSheet>("分享到", gMainViewController.lock(), "取消", "",
                                             std::vector<std::string>{"新浪微博", "腾讯微博", "短信分享"});
            sheet->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
            sheet->showInView(view);
        };
    }
    if (!h.canSendText) h.canSendText = [] { return MFMessageComposeViewController::canSendText(); };
    if (!h.presentSMS) {
        h.presentSMS = [](const std::optional<std::string>& recipient, const std::string& body) {
            auto home = gMainViewController.lock();
            // The home screen both presents the composer and hears its result, so without it
            // nothing opens.
            if (!home) return;
            auto composer = make<MFMessageComposeViewController>();
            composer->setMessageComposeDelegate(home);
            composer->navigationBar()->setTintColor(UIColor::blackColor());
            composer->setBody(body);
            if (recipient) composer->setRecipients({*recipient});
            home->presentViewController_animated_completion(composer, true, nullptr);
        };
    }
    if (!h.textHeight) {
        h.textHeight = [](UITextView* textView, const std::string& text) -> double {
            if (!textView) return 16;
            const Ref<UIFont> font = textView->font();
            // Wraps at the view's width less 16 and adds 16 to the height: a view 300 wide wraps
            // at 284, and text 40 high gives 56. The height limit is effectively unbounded, so
            // long text is measured in full.
            const CGSize size = sizeWithFont_constrainedToSize_lineBreakMode(
                text, font.get(),
                CGSizeMake(textView->bounds().size.width - 16, std::numeric_limits<double>::max()),
                UILineBreakModeWordWrap);
            return size.height + 16;
        };
    }
}
