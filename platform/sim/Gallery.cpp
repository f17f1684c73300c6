/*
 * Builds the demo's first two screens in code, with pictures drawn at run time, and supplies the
 * script that walks through them and the screens beyond. The launch method puts the gallery
 * controller in a navigation controller inside the window; from there button actions push the
 * second screen, and that one pushes the controls screen. Sample texts sit in one shared store,
 * which both the gallery's labels and the script read, so they have to be set before either is
 * built. The script finds controls by their visible titles, which ties its wording and waits to
 * the titles and delays used in the controllers.
 */
#include "Gallery.h"

#include "ProgressOverlay.h"
#include "UIActivityIndicatorView.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIPageControl.h"
#include "UIProgressView.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UISegmentedControl.h"
#include "UISlider.h"
#include "UISwitch.h"

namespace {
// A static local is built on the first call, so the store can be used from another file's static
// initialisation without depending on the order of the files.
GallerySamples& samples() {
    static GallerySamples s;
    return s;
}
} // namespace

// Replaces the whole set at once. The gallery reads its texts in viewDidLoad, so a call after that
// reaches a later galleryTour() but not the labels already made.
void setGallerySamples(GallerySamples s) { samples() = std::move(s); }
// Refers to the store itself, so a reference kept by a caller shows the texts of a later
// setGallerySamples.
const GallerySamples& gallerySamples() { return samples(); }

namespace {
// Quoted taps must match titles on the screen of that moment: "下一页" is the pill button, "更多控件" the
// button on the second screen, "第二页" that screen's title. Rename both sides together. The waits
// matter too: the progress shot comes 0.2 s after the tap on "加载", while the overlay stays for 1
// s, and the 1.5 s wait that follows outlasts it before the swipe.
const char* const kTour = R"(# The gallery: main screen, a pressed control, the pages, the second screen and the system controls.
wait 0.5
shot gallery.png
tap "开关"
tap "加载"
wait 0.2
shot gallery-progress.png
wait 1.5
swipe 260 150 60 150 0.3
wait 0.6
shot gallery-paged.png
tap "下一页"
wait 0.6
shot gallery-second.png
tap "更多控件"
wait 0.6
shot gallery-controls.png
tap "表格"
wait 0.6
shot gallery-table.png
tap "编辑"
wait 0.5
shot gallery-table-editing.png
tap "控件"
wait 0.6
tap "文字输入"
wait 0.6
tap 160 139
type "@TYPED@"
wait 0.5
shot gallery-input.png
tap "控件"
wait 0.6
tap "选择器"
wait 0.6
shot gallery-pickers.png
# The date wheels: the month's wheel dragged down two rows, the day's turned by the mouse wheel.
swipe 175 392 175 464 0.8
wait 1
wheel 265 392 -3
wait 1
shot gallery-date-wheel.png
tap "控件"
wait 0.6
tap "网页"
wait 0.6
shot gallery-web.png
tap "@LINK@"
wait 0.2
tap "控件"
wait 0.6
tap "面板"
wait 0.6
tap "提示框"
wait 0.5
shot gallery-alert.png
tap "知道了"
wait 0.5
tap "操作表"
wait 0.5
shot gallery-sheet.png
tap "取消"
wait 0.5
tap "短信"
wait 0.8
shot gallery-sms.png
tap "发送"
wait 0.8
shot gallery-sms-sent.png
tap "确定"
wait 0.3
tap "控件"
wait 0.6
tap "第二页"
wait 0.6
tap "画廊"
wait 0.6
shot gallery-back.png
)";

// A text as the tour quotes it: its quotes and backslashes escaped.
std::string tourQuoted(const std::string& text) {
    // Goes byte by byte, which is sound for UTF-8: the bytes of a multibyte character are 0x80 or
    // higher and can't equal a quote or a backslash. For example a"b becomes a\"b.
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}
} // namespace

std::string galleryTour() {
    std::string tour = kTour;
    // Only the first occurrence of a mark is replaced, and a mark that isn't found is passed over.
    // The quotes around the marks belong to the script and stay, so the text put in needs its own
    // quotes escaped.
    for (auto [mark, text] : {std::pair<std::string, std::string>{"@TYPED@", samples().typedText}, {"@LINK@", samples().webLink}})
        if (auto at = tour.find(mark); at != std::string::npos) tour.replace(at, mark.size(), tourQuoted(text));
    return tour;
}

namespace {

// Runs fn at once, between opening and closing an image context, so the lambda may use the
// caller's locals. The image has to be taken before the context is ended, and every begin needs
// its end, or later drawing would land in the wrong context.
Ref<UIImage> drawImage(CGSize size, const std::function<void(CGContext*)>& fn) {
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    fn(UIGraphicsGetCurrentContext());
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return img;
}

Ref<UIImage> sunImage() {
    return drawImage({60, 60}, [](CGContext* c) {
        c->setStrokeColorWithColor(UIColor::colorWithHex(0xffb300));
        c->setLineWidth(3);
        c->setLineCap(kCGLineCapRound);
        // Eight rays, 45 degrees apart, run from radius 19 to 27 around (30, 30); for i = 2 that
        // is from (30, 49) to (30, 57). Round caps add 1.5, so the tips reach 28.5 and stay inside
        // the 60-point square, clear of the disc of radius 14.
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            c->beginPath();
            c->moveToPoint(30 + std::cos(a) * 19, 30 + std::sin(a) * 19);
            c->addLineToPoint(30 + std::cos(a) * 27, 30 + std::sin(a) * 27);
            c->strokePath();
        }
        c->setFillColorWithColor(UIColor::colorWithHex(0xffcc00));
        c->fillEllipseInRect(CGRectMake(16, 16, 28, 28));
    });
}

Ref<UIImage> skyImage() {
    return drawImage({320, 160}, [](CGContext* c) {
        c->drawLinearGradient({UIColor::colorWithHex(0x2a6fc9), UIColor::colorWithHex(0x9cd0ff)}, {}, {0, 0}, {0, 160});
        c->setFillColorWithColor(UIColor::colorWithWhite_alpha(1, 0.85));
        // The cloud is two separate fills that overlap between x = 80 and 130. At 0.85 each, the
        // shared part comes out denser, about 0.98.
        c->fillEllipseInRect(CGRectMake(40, 90, 90, 40));
        c->fillEllipseInRect(CGRectMake(80, 75, 80, 50));
    });
}

// Caps of 10 and 15 leave a single column and row to stretch: 10 + 1 + 10 across, 15 + 1 + 14
// down. The 8-point corners with their half-point inset end at 8.5, within the caps, so they keep
// their shape on the 140 by 36 button. A larger radius needs larger caps and a larger image.
Ref<UIImage> pillImage() {
    return drawImage({21, 30}, [](CGContext* c) {
        c->beginPath();
        c->addRoundedRect(CGRectMake(0.5, 0.5, 20, 29), 8);
        c->setFillColorWithColor(UIColor::colorWithHex(0x34a853));
        c->fillPath();
    })->stretchableImageWithLeftCapWidth_topCapHeight(10, 15);
}

// The clear background lets the sky, the dark page or the card show behind the text. Callers that
// want another typeface set the font again afterwards, which also replaces the size given here.
Ref<UILabel> label(CGRect f, const std::string& text, CGFloat size, const Ref<UIColor>& color) {
    auto l = make<UILabel>(f);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

// Pushed by the gallery's pill button. It relies on being inside a navigation controller, both for
// its bar item and for pushing the next screen.
class SecondViewController : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("第二页");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xf2f2f2));
        auto text = label(CGRectMake(20, 20, 280, 120),
                          "这是推入的第二个画面。点左上角的返回按钮回到画廊；多行文字会按词换行，超出的部分以省略号结尾，"
                          "Long English words wrap as well when the line is full.",
                          16, UIColor::darkGrayColor());
        // The line limit and the tail truncation work together: text beyond five lines, or beyond
        // the box, ends in an ellipsis, as the sample text itself says.
        text->setNumberOfLines(5);
        text->setLineBreakMode(NSLineBreakByTruncatingTail);
        v->addSubview(text);
        auto rounded = make<UIButton>(CGRectMake(20, 160, 130, 40), UIButtonTypeRoundedRect);
        rounded->setTitle_forState("系统按钮", UIControlStateNormal);
        v->addSubview(rounded);
        auto info = UIButton::buttonWithType(UIButtonTypeInfoDark);
        // Only the centre is set, so the button keeps its own size; y = 180 is the middle of the
        // 40-point button beside it, which starts at 160.
        info->setCenter({190, 180});
        v->addSubview(info);
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle("完成", UIBarButtonItemStyleDone));
        auto more = make<UIButton>(CGRectMake(20, 220, 280, 40), UIButtonTypeRoundedRect);
        more->setTitle_forState("更多控件", UIControlStateNormal);
        more->addTarget_action_forControlEvents(selfRef<SecondViewController>(), &SecondViewController::more,
                                                UIControlEventTouchUpInside);
        v->addSubview(more);
    }
    void more(UIControl*) { navigationController()->pushViewController_animated(GalleryControlsScreen(), true); }
};

class GalleryViewController : public UIViewController {
public:
    // These are null until viewDidLoad has run.
    Ref<UIProgressView> progress;
    Ref<UISlider> slider;
    Ref<UIPageControl> pages;

    void viewDidLoad() override {
        setTitle("画廊");
        auto v = view();
        v->setBackgroundColor(UIColor::whiteColor());
        // Only the pager, its pages and the dots follow this width. The rows below use fixed
        // numbers for a 320-point screen: 12 + 296 + 12.
        double W = v->bounds().size.width;

        // Paged pictures with a page control: images placed and clipped to the pager.
        auto pager = make<UIScrollView>(CGRectMake(0, 0, W, 160));
        pager->setPagingEnabled(true);
        // Two pages, each as wide as the pager, since paging stops at multiples of its width. A
        // further page needs a wider content size, its own x offset and a higher number of pages
        // for the dots.
        pager->setContentSize({W * 2, 160});
        pager->setShowsHorizontalScrollIndicator(false);
        auto sky = make<UIImageView>(CGRectMake(0, 0, W, 160));
        sky->setImage(skyImage());
        auto sun = make<UIImageView>(CGRectMake(230, 20, 60, 60));
        sun->setImage(sunImage());
        auto cityLabel = label(CGRectMake(16, 16, 200, 30), samples().skyLine, 24, UIColor::whiteColor());
        cityLabel->setShadowColor(UIColor::colorWithWhite_alpha(0, 0.5));
        cityLabel->setShadowOffset({1, 1});
        // Later subviews lie on top, so the sky has to go in before the sun and the label.
        pager->addSubview(sky);
        pager->addSubview(sun);
        pager->addSubview(cityLabel);
        auto page2 = make<UIView>(CGRectMake(W, 0, W, 160));
        page2->setBackgroundColor(UIColor::colorWithHex(0x37474f));
        page2->addSubview(label(CGRectMake(16, 60, 288, 30), samples().secondPageLine, 20, UIColor::whiteColor()));
        pager->addSubview(page2);
        v->addSubview(pager);
        // Covers the pager's bottom 20 points, but is a sibling added after it, so the dots stay
        // in place while the pictures scroll beneath.
        pages = make<UIPageControl>(CGRectMake(0, 140, W, 20));
        pages->setNumberOfPages(2);
        v->addSubview(pages);
        // Holds the dots weakly, so the delegate never keeps the page control alive.
        struct PagerDelegate : NSObject, UIScrollViewDelegate {
            Weak<UIPageControl> dots;
            void scrollViewDidScroll(UIScrollView* s) override {
                // Rounds to the nearest page, so the dot changes halfway through a swipe: at width
                // 320 an offset of 150 gives 0 and 160 gives 1. The pager's width must not be
                // zero.
                if (auto d = dots.lock()) d->setCurrentPage(long(std::floor(s->contentOffset().x / s->bounds().size.width + 0.5)));
            }
        };
        auto pd = make<PagerDelegate>();
        pd->dots = pages;
        // Owns the delegate for the controller's lifetime, whatever hold the scroll view has on
        // it.
        m_pagerDelegate = pd;
        pager->setDelegate(pd);

        // Text: Latin and Chinese, alignment, truncation.
        auto title = label(CGRectMake(12, 168, 296, 24), gallerySamples().heading, 18, UIColor::blackColor());
        title->setFont(UIFont::fontWithName_size("Helvetica-Bold", 18));
        v->addSubview(title);
        // Long on purpose: 21 full-width characters at 14 points need about 294 points, against
        // the 180 available.
        auto cut = label(CGRectMake(12, 192, 180, 20), "这是一行很长很长的文字，会被截断显示省略号", 14, UIColor::grayColor());
        v->addSubview(cut);
        auto right = label(CGRectMake(200, 192, 108, 20), "STHeiti 右对齐", 14, UIColor::colorWithHex(0xd32f2f));
        right->setFont(UIFont::fontWithName_size("STHeitiTC-Light", 14));
        right->setTextAlignment(NSTextAlignmentRight);
        v->addSubview(right);

        // Buttons: custom with a stretchable background, per-state titles, and a glow.
        auto pill = make<UIButton>(CGRectMake(12, 220, 140, 36));
        pill->setBackgroundImage_forState(pillImage(), UIControlStateNormal);
        pill->setTitle_forState("下一页", UIControlStateNormal);
        pill->addTarget_action_forControlEvents(selfRef<GalleryViewController>(), &GalleryViewController::next,
                                                UIControlEventTouchUpInside);
        v->addSubview(pill);
        auto load = make<UIButton>(CGRectMake(168, 220, 140, 36), UIButtonTypeRoundedRect);
        load->setTitle_forState("加载", UIControlStateNormal);
        load->addTarget_action_forControlEvents(selfRef<GalleryViewController>(), &GalleryViewController::showProgress,
                                                UIControlEventTouchUpInside);
        v->addSubview(load);

        // Controls.
        auto sw = make<UISwitch>(CGRectMake(12, 268, 79, 27));
        v->addSubview(sw);
        auto swLabel = label(CGRectMake(100, 268, 60, 27), "开关", 15, UIColor::blackColor());
        // Labels ignore touches by default, so without this the tap recognizer below would never
        // fire.
        swLabel->setUserInteractionEnabled(true);
        v->addSubview(swLabel);
        Weak<UISwitch> weakSwitch = sw;
        auto tapLabel = make<UITapGestureRecognizer>();
        // The weak reference keeps the label's recognizer from holding the switch alive. The tour
        // flips the switch through this label, as it taps by text.
        tapLabel->addAction([weakSwitch](UIGestureRecognizer*) {
            if (auto s = weakSwitch.lock()) s->setOn(!s->isOn());
        });
        swLabel->addGestureRecognizer(tapLabel);
        auto seg = make<UISegmentedControl>(std::vector<std::string>{"今天", "明天", "后天"});
        seg->setFrame(CGRectMake(160, 266, 148, 30));
        seg->setSelectedSegmentIndex(0);
        v->addSubview(seg);
        slider = make<UISlider>(CGRectMake(12, 306, 200, 30));
        slider->setValue(0.4f);
        v->addSubview(slider);
        auto spinner = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
        // Level with the slider's middle, 306 + 15, and to the right of its end at x = 212.
        spinner->setCenter({250, 321});
        spinner->startAnimating();
        v->addSubview(spinner);
        progress = make<UIProgressView>(CGRectMake(12, 344, 296, 9));
        progress->setProgress(0.65f);
        v->addSubview(progress);

        // Layers: rounded corners, border and a clipped child.
        auto card = make<UIView>(CGRectMake(12, 362, 296, 60));
        card->setBackgroundColor(UIColor::colorWithHex(0xfff3e0));
        card->layer()->setCornerRadius(10);
        card->layer()->setBorderWidth(2);
        card->layer()->setBorderColor(UIColor::colorWithHex(0xff9800));
        card->setClipsToBounds(true);
        // Reaches past the card on three sides; clipping leaves a band 296 wide and 20 high, from
        // y = 40 to 60, with its lower corners rounded like the card's.
        auto stripe = make<UIView>(CGRectMake(-20, 40, 340, 40)); // cut by the card
        stripe->setBackgroundColor(UIColor::colorWithHex(0xff9800));
        card->addSubview(stripe);
        card->addSubview(label(CGRectMake(12, 8, 272, 30), "圆角、边框与裁剪", 16, UIColor::colorWithHex(0x5d4037)));
        v->addSubview(card);

        navigationController()->setToolbarHidden_animated(false, false);
        // The flexible space takes up the spare width and pushes the two titles to opposite ends.
        std::vector<Ref<UIBarButtonItem>> items{
            UIBarButtonItem::itemWithTitle("首页", UIBarButtonItemStyleBordered),
            UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFlexibleSpace),
            UIBarButtonItem::itemWithTitle("设置", UIBarButtonItemStyleBordered)};
        navigationController()->toolbar()->setItems(items);
        setToolbarItemsLater = items;
    }

    // Makes a new controller for each push, so the second screen always starts fresh.
    void next(UIControl*) { navigationController()->pushViewController_animated(make<SecondViewController>(), true); }

    // The overlay is looked up again through the view after a second, not kept by pointer. The
    // weak reference lets the view go in the meantime, in which case the timer does nothing.
    void showProgress(UIControl*) {
        auto v = view();
        auto hud = ProgressOverlay::showHUDAddedTo_animated(v, false);
        hud->setLabelText("加载中...");
        Weak<UIView> weak = v;
        RunLoop::main().schedule(1.0, [weak] {
            if (auto view = weak.lock()) ProgressOverlay::hideHUDForView_animated(view, false);
        });
    }

private:
    Ref<NSObject> m_pagerDelegate;
    std::vector<Ref<UIBarButtonItem>> setToolbarItemsLater;
};

} // namespace

// The gallery must be inside the navigation controller before its view loads, because its
// viewDidLoad uses navigationController() for the toolbar. The root is set before the window is
// shown, so the window has its content when it appears.
bool GalleryAppDelegate::application_didFinishLaunchingWithOptions(UIApplication*, const Json&) {
    m_window = make<UIWindow>(UIScreen::mainScreen()->bounds());
    m_window->setBackgroundColor(UIColor::blackColor());
    m_nav = UINavigationController::withRootViewController(make<GalleryViewController>());
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();
    return true;
}
