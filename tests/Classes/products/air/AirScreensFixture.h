#pragma once
// The home stack of HomeStackTest on a chosen screen, with the application background and the
// dim layer at the back of the navigation container's view (where the ranking and the detail
// put their picture between the two), and helpers to find the views the air screens lay out.
#include "HomeStackTest.h"
#include "NSUserDefaults.h"
#include "CityRecord.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <functional>

// Chooses the screen before the fixture makes its window; the default comes back afterwards.
template <int Height> struct AirScreenSize {
    AirScreenSize() { UIScreen::configure(Height, 1); }
    ~AirScreenSize() { UIScreen::configure(568, 2); }
};

template <int Height> class AirStackTest : public AirScreenSize<Height>, public HomeStackTest {
protected:
    AirStackTest() {
        auto host = nav->view();
        const double height = UIScreen::mainScreen()->bounds().size.height;
        dim = make<UIView>(CGRectMake(0, 0, 320, height));
        dim->setBackgroundColor(UIColor::blackColor());
        dim->setAlpha(0.3);
        dim->setUserInteractionEnabled(false);
        host->insertSubview_atIndex(dim, 0);
        appBackground = make<UIImageView>(CGRectMake(0, 0, 320, height));
        host->insertSubview_atIndex(appBackground, 0);
        gBackgroundDimView = dim;
        // Without a current city the home screen has opened the city manager over itself.
        nav->popToViewController_animated(mainVC, false);
        settle();
    }

    void setCity(const std::string& city, const std::string& province) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord(city, province, city), "crtCity");
    }

    // Every view under a root that passes the test, in depth-first order.
    template <class V> static std::vector<Ref<V>> find(const Ref<UIView>& root, const std::function<bool(V&)>& pred = nullptr) {
        std::vector<Ref<V>> out;
        std::function<void(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
            if (auto t = std::dynamic_pointer_cast<V>(v))
                if (!pred || pred(*t)) out.push_back(t);
            for (const auto& s : v->subviews()) walk(s);
        };
        if (root) walk(root);
        return out;
    }
    static Ref<UILabel> labelAt(const Ref<UIView>& root, CGRect frame) {
        auto all = find<UILabel>(root, [&](UILabel& l) { return l.frame() == frame; });
        return all.empty() ? nullptr : all.front();
    }
    static std::vector<std::string> texts(const Ref<UIView>& root) {
        std::vector<std::string> out;
        for (const auto& l : find<UILabel>(root)) out.push_back(l->text());
        return out;
    }
    static void press(const Ref<UIButton>& b) { b->sendActionsForControlEvents(UIControlEventTouchUpInside); }
    static bool hasText(const Ref<UIView>& root, const std::string& text) {
        return !find<UILabel>(root, [&](UILabel& l) { return l.text() == text; }).empty();
    }
    // The left bar button of the top screen.
    Ref<UIButton> backButton() const {
        auto item = top()->navigationItem()->leftBarButtonItem();
        return item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
    }
    // The network failure alerts on screen or queued: "title|message|buttons".
    static std::vector<std::string> failureAlerts() {
        std::vector<std::string> out;
        for (const auto& a : UIAlertView::pendingAlerts()) {
            if (a->message() != "请检查网络连接！") continue;
            std::string buttons;
            for (long i = 0; i < a->numberOfButtons(); ++i) buttons += (i ? "," : "") + a->buttonTitleAtIndex(i);
            out.push_back(a->title() + "|" + a->message() + "|" + buttons);
        }
        return out;
    }
    // Answers the alert on screen as a tap on its first button does.
    static void answerAlert() {
        if (auto a = UIAlertView::visibleAlert()) a->clickButtonAtIndex(0);
        RunLoop::main().runUntilIdle();
    }
    static inline const std::string kFailureAlert = "晴屿|请检查网络连接！|确定";
    long indexInHost(const Ref<UIView>& v) const {
        const auto& subs = nav->view()->subviews();
        for (std::size_t i = 0; i < subs.size(); ++i)
            if (subs[i] == v) return long(i);
        return -1;
    }

    Ref<UIView> dim;
    Ref<UIImageView> appBackground;
};
