/*
 * Builds a small result panel in code and fills its two value cells from one service request. The
 * constructor only lays out the views; the button is wired later by attachParts, which runs from
 * getData_To and from didMoveToSuperview, whichever comes first. getData_To sends the request with
 * this view as the delegate, and the answer comes back through didFinishDownloadData_withFlag or
 * didFailed, both of which ignore replies that carry another flag.
 */
#include "jylDialog.h"

#include "CALayer.h"
#include "Globals.h"
#include "NSUserDefaults.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

// The one-point black border makes neighbouring labels look like the cells of a table.
Ref<UILabel> boxedLabel(CGRect frame, const std::string& text) {
    auto l = ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica", 14), UIColor::blackColor(),
                                     NSTextAlignmentCenter);
    l->layer()->setBorderColor(UIColor::blackColor());
    l->layer()->setBorderWidth(1);
    return l;
}

} // namespace

// The cells use the panel's own coordinates: columns of 200 and 80 start at x = 10 and x = 210, so
// the grid ends at 290 inside the 310-wide panel, with headings at y = 60 and values at y = 90.
jylDialog::jylDialog(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    auto panel = make<UIImageView>(CGRectMake(5, 85, 310, 180));
    panel->setImage(UIImage::imageNamed("弹出框0.png"));
    auto caption = ViewFactory::clearLabel(CGRectMake(0, 3, 100, 30), "查询结果：",
                                           UIFont::fontWithName_size("Helvetica", 16), UIColor::whiteColor(),
                                           NSTextAlignmentCenter);
    panel->addSubview(caption);
    panel->addSubview(boxedLabel(CGRectMake(10, 60, 200, 30), "降雨统计时段"));
    m_period = boxedLabel(CGRectMake(10, 90, 200, 30), "");
    panel->addSubview(m_period);
    panel->addSubview(boxedLabel(CGRectMake(210, 60, 80, 30), "降雨量"));
    m_sum = boxedLabel(CGRectMake(210, 90, 80, 30), "");
    panel->addSubview(m_sum);
    addSubview(panel);

    // The button goes on the dialog and not on the panel, because an image view takes no touches
    // by default. Its frame is therefore in the dialog's coordinates: 230 to 260 lies within the
    // panel's 85 to 265.
    m_back = make<UIButton>(CGRectMake(130, 230, 60, 30));
    m_back->setBackgroundImage_forState(UIImage::imageNamed("pm按钮.png"), UIControlStateNormal);
    m_back->setTitle_forState("返回", UIControlStateNormal);
    m_back->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    addSubview(m_back);
}

// The button's target is this view, which a constructor cannot hand out.
void jylDialog::attachParts() {
    // Both callers may run, and more than once, so the flag limits the button to a single
    // registration.
    if (m_wired) return;
    m_wired = true;
    m_back->addTarget_action_forControlEvents(selfRef<jylDialog>(), &jylDialog::buttonClick, UIControlEventTouchUpInside);
}

void jylDialog::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    attachParts();
}

void jylDialog::getData_To(const std::string& from, const std::string& to) {
    attachParts();
    // The city is read from the stored defaults at each call, so a changed selection takes effect
    // with the next query.
    const Json current = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    const Json envelope =
        RequestEnvelope::make("rainSum", {{"begTime", from}, {"endTime", to}, {"city", ReplyFields::text(current, "city")}});
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<jylDialog>(), kFlag, false);
}

void jylDialog::buttonClick() {
    // The button's action runs inside this view: stay alive until it has returned.
    auto keep = selfRef<jylDialog>();
    removeFromSuperview();
}

void jylDialog::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* sum = ReplyFields::payload(data, "rainSum");
    // A missing or wrongly typed entry overwrites both cells, so no figures from an earlier query
    // remain beside the error.
    if (!sum || !sum->is_object()) {
        m_period->setText("无");
        m_sum->setText("无");
        ShareFun::showError("暂无数据");
        return;
    }
    m_period->setText(ReplyFields::text(*sum, "tjsd"));
    m_sum->setText(ReplyFields::text(*sum, "jyzl"));
}

// Only a notice is shown here; the two cells keep what they held before.
void jylDialog::didFailed(int flag) {
    if (flag != kFlag) return;
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "请检查网络连接！", "确定", "");
}
