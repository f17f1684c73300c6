/*
 * Shows one record of a list as a table of four rows, one kind of value to a row. setData_withNum
 * stores the list and the index; record() turns them into the record when a cell is asked for.
 * Storing new data does not reload the table, so it should be set before the table asks for its
 * cells.
 */
#include "oceanDetailVC.h"

#include "Globals.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"

void oceanDetailVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = selfRef<oceanDetailVC>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](oceanDetailVC* s) { s->backAction(); });
    setTitle("详细信息");
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height - 45), self, UITableViewStyleGrouped);
    view()->addSubview(m_tableView);
}

Ref<oceanWeatherModel> oceanDetailVC::record() const {
    // The sign is tested before the cast, because a negative index would become a huge size_t.
    return m_num >= 0 && size_t(m_num) < m_array.size() ? m_array[size_t(m_num)] : nullptr;
}

Ref<UITableViewCell> oceanDetailVC::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    auto r = record();
    // Without a record the four rows still exist, but their cells stay empty.
    if (!r) return cell;
    const long row = indexPath.row();
    if (UIDevice::currentDevice()->systemVersionNumber() >= 7) {
        auto bg = make<UIImageView>(CGRectMake(0, 0, 320, 60));
        bg->setImage(UIImage::imageNamed("huisebeijingyoubian.png"));
        bg->setAlpha(0.2);
        bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // Added before the icon and the labels so that it lies behind them.
        cell->contentView()->addSubview(bg);
    }
    // Row 0 has a larger icon and two lines of text, the area above the weather; the other rows
    // have a single text beside a smaller icon.
    auto icon = make<UIImageView>(row == 0 ? CGRectMake(7, 5, 50, 50) : CGRectMake(10, 15, 30, 30));
    auto main = ViewFactory::clearLabel(row == 0 ? CGRectMake(60, 0, 260, 40) : CGRectMake(60, 5, 260, 55), "",
                                        UIFont::fontWithName_size("Helvetica-Bold", 17), UIColor::whiteColor());
    // Zero means no limit on lines, so a long text can wrap within its label.
    main->setNumberOfLines(0);
    // The texts end at the cell's right edge, also where the grouped table insets its cells.
    main->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    std::string iconName;
    switch (row) {
    case 0: {
        iconName = imageNameInTable(gWeatherIconTable, r->wd_ico);
        main->setText(r->area);
        auto second = ViewFactory::clearLabel(CGRectMake(60, 35, 200, 18), r->wd,
                                              UIFont::fontWithName_size("Helvetica", 15), UIColor::whiteColor());
        cell->contentView()->addSubview(second);
        break;
    }
    case 1: iconName = "seaweather_wind.png"; main->setText(r->wind); break;
    case 2: iconName = "seaweather_wave.png"; main->setText(r->wave); break;
    case 3: iconName = "seaweather_temp.png"; main->setText(r->water); break;
    }
    // The name can be empty when the table has none for wd_ico; the icon view is then added
    // without a picture.
    if (!iconName.empty()) icon->setImage(UIImage::imageNamed(iconName));
    cell->contentView()->addSubview(icon);
    cell->contentView()->addSubview(main);
    return cell;
}
