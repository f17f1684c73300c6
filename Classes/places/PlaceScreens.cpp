#include "PlaceScreens.h"

#include "FcModel.h"
#include "NSDateFormatter.h"
#include "NSString.h"
#include "ShareFun.h"
#include "SstqModel.h"
#include "mainVCmainVModel.h"

namespace PlaceScreens {

Ref<UIView> showDoneBar(UINavigationController* nav, Ref<UIButton>& done) {
    // The bar comes to rest exactly over the navigation bar: at 20 where the controller's view
    // fills the screen and the bar lies under the status bar, at 0 where the view itself
    // starts below the status bar. It slides in from 44 points above that.
    const double barY = nav->navigationBar()->frame().origin.y;
    auto bar = UIView::view(CGRectMake(0, barY - 44, 320, 44));
    auto top = make<UIImageView>(UIImage::imageNamed("top.jpg"));
    top->setFrame(CGRectMake(0, 0, 320, 44));
    bar->addSubview(top);
    done = UIButton::buttonWithType(UIButtonTypeCustom);
    done->setFrame(CGRectMake(270, 8, 40, 28));
    done->setImage_forState(UIImage::imageNamed("完成.png"), UIControlStateNormal);
    bar->addSubview(done);
    nav->view()->addSubview(bar);
    UIView::animateWithDuration_animations(0.3, [bar, barY] { bar->setFrame(CGRectMake(0, barY, 320, 44)); });
    return bar;
}

void endDeleteMode(UIGridView& grid, Ref<UIView>& bar) {
    if (!grid.deleteActiving()) return;
    if (auto up = bar) {
        bar.reset();
        UIView::animateWithDuration_animations_completion(
            0.3, [up] { up->setFrame(CGRectMake(0, -44, 320, 44)); }, [up](bool) { up->removeFromSuperview(); });
    }
    grid.cancelDeleteAnimation();
}

void alert(const std::string& message) {
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", message, "确定", "");
}

bool popToIndexOr(UINavigationController* nav, std::size_t index,
                  const std::function<bool(const Ref<UIViewController>&)>& expected, bool animated) {
    if (!nav) return false;
    auto stack = nav->viewControllers();
    if (stack.size() > index + 1 && expected(stack[index])) {
        nav->popToViewController_animated(stack[index], animated);
        return true;
    }
    nav->popViewControllerAnimated(true);
    return false;
}

std::string text(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string chineseDate(const std::string& gdt) {
    auto day = NSDateFormatter("MM/dd").dateFromString(gdt);
    return day ? NSDateFormatter("MM月dd日").stringFromDate(*day) : std::string();
}

std::optional<std::string> weatherShareText(const std::string& name, const Ref<mainVCmainVModel>& record) {
    if (!record || !record->sstq()) return std::nullopt;
    const SstqModel& s = *record->sstq();
    const auto& days = record->fcModelArray();
    // Today's temperatures are written high first, whatever the time of day.
    std::string t = name + "," + chineseDate(s.gdt()) + "," + s.wd() + "," + s.higt() + "~" + s.lowt() + "℃" +
                    (days.empty() ? "。" : ";");
    std::size_t n = std::min<std::size_t>(days.size(), 2);
    for (std::size_t i = 0; i < n; ++i) {
        const FcModel& d = *days[i];
        t += d.gdt() + "," + d.wd() + "," + d.higt() + "~" + d.lowt() + "℃" + (i + 1 < n ? ";" : "。");
    }
    return ShareFun::frameShareText(t);
}

Ref<mainVCmainVModel> recordFromReply(const Json& reply, const std::string& name, std::string* nm) {
    if (!reply.is_object()) return nullptr;
    const Json* b = jsonMember(reply, "b");
    const Json* payload = b ? jsonMember(*b, name) : nullptr;
    const Json* cts = payload ? jsonMember(*payload, "cts") : nullptr;
    if (!cts || !cts->is_array() || cts->empty() || !(*cts)[0].is_object()) return nullptr;
    const Json& e = (*cts)[0];
    if (nm) *nm = text(e, "nm");
    auto record = make<mainVCmainVModel>();
    if (const Json* cc = jsonMember(e, "cc"); cc && cc->is_object()) {
        auto s = make<SstqModel>();
        s->setGdt(text(*cc, "gdt"));
        s->setLdt(text(*cc, "ldt"));
        s->setHigt(text(*cc, "higt"));
        s->setLowt(text(*cc, "lowt"));
        s->setWd(text(*cc, "wd"));
        s->setWd_ico(text(*cc, "wd_ico"));
        s->setWeek(text(*cc, "week"));
        s->setWind(text(*cc, "wind"));
        s->setIsNight(intValue(text(*cc, "is_night")) != 0);
        s->setIs_early(text(*cc, "is_early"));
        record->setSstq(s);
    }
    if (const Json* fc = jsonMember(e, "fc"); fc && fc->is_array()) {
        std::vector<Ref<FcModel>> days;
        for (const Json& d : *fc) {
            auto f = make<FcModel>();
            f->setWeek(text(d, "week"));
            f->setWd_ico(text(d, "wd_ico"));
            f->setWd(text(d, "wd"));
            f->setHigt(text(d, "higt"));
            f->setLowt(text(d, "lowt"));
            f->setGdt(text(d, "gdt"));
            days.push_back(f);
        }
        record->setFcModelArray(days);
    }
    return record;
}

} // namespace PlaceScreens
