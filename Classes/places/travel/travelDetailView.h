#pragma once
// A scenic spot's description page: its picture (through the image loader) above its text.
#include "UIImageView.h"
#include "UITableView.h"
#include "UITextView.h"

#include <optional>
#include <string>

class travelDetailView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit travelDetailView(CGRect frame);

    // The description and the picture's path on the file server (none: no picture is asked
    // for and the text shows alone).
    void updateView_withImage(const std::optional<std::string>& des, const std::optional<std::string>& imagePath);

    Ref<UITableView> tableView();
    const Ref<UIImageView>& imageView() const { return m_img; }
    const Ref<UITextView>& textView() const { return m_des; }
    const std::optional<std::string>& des() const { return m_str; }

    long tableView_numberOfRowsInSection(UITableView*, long) override { return 1; }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    std::string description() const override { return "<travelDetailView>"; }

private:
    void build();
    Ref<UITableView> m_tableView;
    Ref<UIImageView> m_img;
    Ref<UITextView> m_des;
    std::optional<std::string> m_str;
    std::optional<std::string> m_strImg;
};
