/*
 * Loads one set of rainfall tables for an area and hands them to an embedded table view. The city
 * must be set before the view loads, because viewDidLoad builds the table and sends the request at
 * once. The progress overlay goes up before the request and comes down in either callback.
 */
#include "jyldbVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "setting.h"

void jyldbVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<jyldbVC>(), [](jyldbVC* s) { s->backAction(); });
    setTitle("降雨量统计对比");
    m_tab4 = make<YuQingTable>();
    m_tab4->setType(4);
    m_tab4->view()->setFrame(CGRectMake(0, 0, 320, heightOfContentWithOutMenu()));
    view()->addSubview(m_tab4->view());
    getJYLData();
}

void jyldbVC::getJYLData() {
    const Json envelope = RequestEnvelope::make("jsl", {{"area", "福建-" + m_crtCity}});
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, selfRef<jyldbVC>(), kFlag);
}

void jyldbVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlag) {
        const Json* jsl = ReplyFields::payload(data, "jsl");
        // On a missing or wrongly typed entry the table is left as it was and only the message
        // appears.
        if (jsl && jsl->is_object())
            m_tab4->setTableData(tableModel::tablesOf(*jsl, {"jyl_time_tab", "jyl_month_tab"}));
        else
            ShareFun::showError("暂无数据");
    }
    // Asking for view() on a controller whose view is not loaded would create it, and viewDidLoad
    // would then send another request.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void jyldbVC::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}
