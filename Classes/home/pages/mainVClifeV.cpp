/*
 * Fills a table from a list of entries and lets one row at a time open to show longer text.
 * updateView copies the non-null entries into m_list, and the callbacks read that list. A tap
 * changes m_expandRow and reloads, after which the height and cell callbacks both test the row
 * against it. Both measure the text with adviceSize, so the space reserved matches the label
 * drawn.
 */
#include "mainVClifeV.h"

#include "PageTable.h"

#include "Globals.h"
#include "NSString.h"
#include "NSTimer.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIStringDrawing.h"
#include "ViewFactory.h"

namespace {

Ref<UILabel> label(CGRect frame, double size, const Ref<UIColor>& color, const std::string& text) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica", size), color);
}

// The font and size must match the label built in the cell callback, or the text would be cut off
// or leave a gap. Empty text takes no space.
CGSize adviceSize(const std::string& inf) {
    if (inf.empty()) return CGSizeZero;
    return sizeWithFont_constrainedToSize_lineBreakMode(inf, UIFont::fontWithName_size("Helvetica", 14).get(),
                                                        CGSizeMake(250, 1000), NSLineBreakByWordWrapping);
}

} // namespace

void mainVClifeV::initWithFrame(CGRect frame) {
    m_table = makePageTable(this, frame);
}

Ref<mainVClifeV> mainVClifeV::create(CGRect frame) {
    auto v = make<mainVClifeV>();
    v->initWithFrame(frame);
    return v;
}

// No list hides the page, while an empty one leaves it visible without rows. Null entries are
// dropped here, which lets the callbacks dereference the items unchecked.
void mainVClifeV::updateView(const std::optional<std::vector<Ref<idexModel>>>& list) {
    m_list.clear();
    setHidden(!list);
    if (list) {
        for (const auto& item : *list)
            if (item) m_list.push_back(item);
    }
    m_table->reloadData();
}

void mainVClifeV::deselect() {
    if (auto selected = m_table->indexPathForSelectedRow()) m_table->deselectRowAtIndexPath_animated(*selected, true);
}

long mainVClifeV::tableView_numberOfRowsInSection(UITableView*, long) { return long(m_list.size()); }

CGFloat mainVClifeV::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const long row = indexPath.row();
    if (row != m_expandRow || row < 0 || row >= long(m_list.size())) return 60;
    // The text starts 54 below the top of the row, so 65 leaves 11 beneath it: text 34 high gives
    // a row of 99.
    return 65 + adviceSize(m_list[std::size_t(row)]->inf()).height;
}

Ref<UITableViewCell> mainVClifeV::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const std::string identifier = stringWithFormat("lifeView%d_%d", indexPath.section(), indexPath.row());
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    auto background = make<UIImageView>(CGRectZero);
    // The caps keep the edges unstretched, so the same picture fits both the short and the opened
    // row.
    if (auto img = UIImage::imageNamed("infoCell_bg.png")) background->setImage(img->stretchableImageWithLeftCapWidth_topCapHeight(100, 20));
    cell->setBackgroundView(background);
    const long row = indexPath.row();
    if (row < 0 || row >= long(m_list.size())) return cell;
    const idexModel& index = *m_list[std::size_t(row)];
    auto content = cell->contentView();

    auto icon = make<UIImageView>(CGRectMake(35, 13, 30, 30));
    // A local picture found in the table wins; otherwise the entry's own value is turned into an
    // address for the image view to load. With neither, no picture is set.
    const std::string local = imageNameInTable(gLifeIndexIconTable, index.ico());
    if (!local.empty()) icon->setImage(UIImage::imageNamed(local));
    else if (!index.ico().empty()) icon->setImageWithURL_placeholderImage(ShareFun::makeImageUrl(index.ico()), nullptr);
    content->addSubview(icon);
    content->addSubview(label(CGRectMake(70, 13, 200, 20), 18, UIColor::whiteColor(), index.nm()));
    content->addSubview(label(CGRectMake(70, 33, 150, 14), 12, UIColor::yellowColor(), index.desc()));
    if (row == m_expandRow) {
        auto line = make<UIImageView>(CGRectMake(35, 47, 250, 5));
        line->setImage(UIImage::imageNamed("line_blue.png"));
        content->addSubview(line);
        const CGSize size = adviceSize(index.inf());
        auto advice = label(CGRectMake(35, 54, size.width, size.height), 14, UIColor::whiteColor(), index.inf());
        // Zero lifts the one-line default, so the text can wrap over the measured height.
        advice->setNumberOfLines(0);
        advice->setLineBreakMode(NSLineBreakByWordWrapping);
        content->addSubview(advice);
    }
    return cell;
}

void mainVClifeV::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    performAfterDelay(selfRef<NSObject>(), 0.1, [w = Weak<mainVClifeV>(selfRef<mainVClifeV>())] {
        if (auto self = w.lock()) self->deselect();
    });
    // Tapping the open row closes it with -1, which no row equals. With row 2 open, a tap on row 4
    // closes 2 and opens 4.
    m_expandRow = indexPath.row() == m_expandRow ? -1 : indexPath.row();
    m_table->reloadData();
}
