/*
 * Pairs hiding the bottom menu on load with restoring it in backAction, both through a weak
 * reference to the home screen and both skipped when that is gone.
 */
#include "AirIndex.h"

#include "CityRecord.h"
#include "Globals.h"
#include "MainViewController.h"
#include "NSUserDefaults.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UINavigationController.h"

void AirIndex::viewDidLoad() {
    if (auto home = gMainViewController.lock()) home->removeMeneVC();
    const Json city = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    setTitle(cityRecordText(city, "city"));
    view()->setBackgroundColor(UIColor::clearColor());
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithTitle_style_target_action(
        "返回", UIBarButtonItemStyleBordered, selfRef<AirIndex>(), &AirIndex::backAction));
}

void AirIndex::backAction() {
    if (auto home = gMainViewController.lock()) home->addMenuVC();
    // The pop does not depend on the home screen, so going back works without it too.
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
