#pragma once
// The title list of one article channel: the titles from "art_title" (ten at first), a last
// row that asks for ten more, and the article page pushed for a tapped title.
#include "UITableView.h"
#include "ZYNetworkHelper.h"
#include "artTitleModel.h"

class Information : public UIView,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagTitles = 788;

    explicit Information(CGRect frame);

    const std::string& m_channel() const { return m_channelName; }
    void setM_channel(const std::string& name) { m_channelName = name; }
    // Keeps the id, shows the overlay and asks for `count` titles of the channel.
    void getInformation_withCount(const std::string& channelID, const std::string& count);
    const std::string& m_ID() const { return m_channelID; }
    const std::vector<Ref<artTitleModel>>& m_titleModelArr() const { return m_titles; }
    Ref<UITableView> m_tableView();

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void deselect();

    void layoutSubviews() override;
    std::string description() const override { return "<Information " + m_channelID + ">"; }

private:
    void build();
    CGRect m_tableFrame;
    Ref<UITableView> m_table;
    std::string m_channelName, m_channelID;
    std::vector<Ref<artTitleModel>> m_titles;
};
