#pragma once
// One special forecast of the list: its id, title, kind ("0" article, "1" web page),
// publication date and address.
#include "ListEntryModel.h"

class ZtybListModel : public ListEntryModel {
public:
    std::string description() const override { return "<ZtybListModel " + tid() + ">"; }
};
