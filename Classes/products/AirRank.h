#pragma once
// The air-quality ranking screen, opened from the tools page. Until the ranking itself is
// built this is an empty product screen: a back button and the title; with the menu flag 1
// it hides the bottom menu while it is shown.
#include "BaseViewController.h"

class AirRank : public BaseViewController {
public:
    AirRank() = default;
    ~AirRank() override;

    void viewDidLoad() override;
    // 1: the screen hides the bottom menu itself (and brings it back when it goes).
    void setmenuflag(int flag);
    int menuflag() const { return m_menuflag; }
    void backAction() override;

    std::string description() const override { return "<AirRank>"; }

private:
    int m_menuflag = 0;
};
