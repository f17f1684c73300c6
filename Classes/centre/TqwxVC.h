#pragma once
// The screen of one article channel, opened from the tools page: a back button and the
// channel's title list. The bottom menu is hidden while it is shown and returns when the
// screen goes.
#include "Information.h"
#include "UIViewController.h"

class TqwxVC : public UIViewController {
public:
    TqwxVC() = default;
    ~TqwxVC() override;

    void viewDidLoad() override;
    // Adds the title list of the channel, asking for its first ten titles.
    void getInfoWithChannel_andID(const std::string& name, const std::string& channelID);
    void backAction();
    const Ref<Information>& information() const { return m_info; }

    std::string description() const override { return "<TqwxVC>"; }

private:
    Ref<Information> m_info;
};
