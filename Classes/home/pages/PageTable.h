#pragma once
// The clear, borderless table the life-index and warnings pages lay over the background.
#include "UITableView.h"
#include "ViewFactory.h"

template <class Page>
Ref<UITableView> makePageTable(Page* page, CGRect frame) {
    page->setFrame(frame);
    page->setBackgroundColor(UIColor::clearColor());
    page->setOpaque(false);
    auto table = ViewFactory::clearTable(CGRectMake(0, 5, 320, frame.size.height - 5), page->template selfRef<Page>());
    table->setShowsHorizontalScrollIndicator(false);
    table->setEditing(false);
    page->addSubview(table);
    return table;
}
