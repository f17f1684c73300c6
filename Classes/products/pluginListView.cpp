/*
 * Builds the province strip and slides it open, then reports touches through a weakly held
 * delegate. The constructor only notes the current set; setDataSource() makes the views and starts
 * the opening animation. It adds views and removes none, so qixiangVC makes a new strip for each
 * opening. Closing is left to the delegate: hidden() and selectPlugin() only pass the wish on.
 */
#include "pluginListView.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "ViewFactory.h"
#include "setting.h"

pluginListView::pluginListView(CGRect frame) : UIView(frame) {
    m_selectedRow = setting::sharedSetting()->provinceIndex();
}

void pluginListView::setDataSource(const std::vector<std::string>& names) {
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = selfRef<pluginListView>();
    m_veil = make<UIView>(CGRectMake(0, 8, 320, h - 114));
    m_veil->setBackgroundColor(UIColor::blackColor());
    m_veil->setAlpha(0);
    addSubview(m_veil);
    // The touch target is a sibling of the veil and not its child, so the veil's alpha does not
    // apply to it. The strip is added after both and therefore lies on top.
    auto veilButton = make<UIButton>(CGRectMake(0, 8, 320, h - 114));
    veilButton->setBackgroundColor(UIColor::clearColor());
    veilButton->addTarget_action_forControlEvents(self, &pluginListView::hidden, UIControlEventTouchUpInside);
    addSubview(veilButton);

    m_clip = make<UIView>(CGRectMake(0, 0, 320, 8));
    m_clip->setClipsToBounds(true);
    addSubview(m_clip);
    auto background = make<UIImageView>(CGRectMake(0, 0, 320, 92));
    background->setImage(UIImage::imageNamed("pluginListBg.png"));
    m_clip->addSubview(background);
    auto strip = make<UIScrollView>(CGRectMake(0, 10, frame().size.width, 80));
    strip->setShowsHorizontalScrollIndicator(false);
    // Each button takes 72 points and 50 are left over for the margins: four names give 338,
    // slightly more than a 320-point strip, so it scrolls.
    strip->setContentSize(CGSizeMake(72.0 * double(names.size()) + 50, 80));
    m_clip->addSubview(strip);

    m_buttons.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double x = 72.0 * double(i);
        auto button = make<UIButton>(CGRectMake(25 + x, 5, 50, 50));
        // The tag carries the index, offset by 100. For i = 2 the button starts at x 169 and its
        // label at 164; both are centred on 194.
        button->setTag(100 + int(i));
        button->setBackgroundImage_forState(UIImage::imageNamed(names[i]), UIControlStateNormal);
        button->addTarget_action_forControlEvents(self, &pluginListView::selectPlugin, UIControlEventTouchUpInside);
        strip->addSubview(button);
        m_buttons.push_back(button);
        auto label = ViewFactory::shadowedLabel(CGRectMake(20 + x, 60, 60, 15), names[i],
                                                UIFont::fontWithName_size("Helvetica", 14), UIColor::whiteColor(),
                                                NSTextAlignmentCenter);
        strip->addSubview(label);
    }

    auto clip = m_clip;
    auto veil = m_veil;
    // Only the changes between begin and commit are animated. The start state is what was set
    // above: a clip 8 points high and a clear veil.
    UIView::beginAnimations_context("", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    clip->setFrame(CGRectMake(0, 0, 320, 92));
    veil->setAlpha(0.7);
    UIView::commitAnimations();
}

void pluginListView::hidden() {
    if (auto d = delegate()) d->hideSelectPlugin();
}

void pluginListView::selectPlugin(UIButton* sender) {
    if (!sender) return;
    if (sender->tag() == m_selectedRow + 100) {
        hidden();
        return;
    }
    if (auto d = delegate()) d->didSelectedPlugin(sender->tag() - 100);
}
