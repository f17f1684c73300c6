#pragma once
// One entry of an article channel's title list; only tid, title and pubt are filled.
#include "ListEntryModel.h"

class artTitleModel : public ListEntryModel {
public:
    std::string description() const override { return "<artTitleModel " + tid() + ">"; }
};
