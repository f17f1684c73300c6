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

std::string chineseDate(const std::string& gdt) {
    auto day = NSDateFormatter("MM/dd").dateFromString(gdt);
    return day ? NSDateFormatter("MM月dd日").stringFromDate(*day) : std::string();
}

} // namespace PlaceScreens
