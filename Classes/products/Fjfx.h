#pragma once
// The flood-control plug-in's page: a notice that the feature comes later.
#include "BaseViewController.h"

class Fjfx : public BaseViewController {
public:
    Fjfx() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    std::string description() const override { return "<Fjfx>"; }
};
