#pragma once
// The clear, borderless table the life-index and warnings pages lay over the background.
#include "UITableView.h"

template <class Page>
Ref<UITableView> makePageTable(Page* page, CGRect frame) {
    page->setFrame(frame);
    page->setBackgroundColor(UIColor::clearColor());
    page->setOpaque(false);
    auto table = make<UITableView>(CGRectMake(0, 5, 320, frame.size.height - 5), UITableViewStylePlain);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setBackgroundColor(UIColor::clearColor());
    table->setBackgroundView(nullptr);
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    table->setEditing(false);
    table->setDelegate(page->template selfRef<Page>());
    table->setDataSource(page->template selfRef<Page>());
    page->addSubview(table);
    return table;
}
