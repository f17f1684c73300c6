/*
 * Ties the bottom menu to this object's lifetime: flag 1 hides it at once in setmenuflag, and the
 * destructor brings it back however the screen was left.
 */
#include "AirRank.h"

#include "Globals.h"
#include "MainViewController.h"

AirRank::~AirRank() {
    if (m_menuflag == 1)
        if (auto home = gMainViewController.lock()) home->addMenuVC();
}

void AirRank::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = selfRef<AirRank>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](AirRank* s) { s->backAction(); });
    setTitle("空气质量");
}

void AirRank::setmenuflag(int flag) {
    m_menuflag = flag;
    if (flag == 1)
        if (auto home = gMainViewController.lock()) home->removeMeneVC();
}

void AirRank::backAction() { BaseViewController::backAction(); }
