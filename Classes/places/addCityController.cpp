#include "addCityController.h"

addCityController::addCityController(const std::string& nibName) : UIViewController(nibName) {}
addCityController::~addCityController() = default;
void addCityController::setDataSource_withCitys(const Ref<TreeNode>&, const Ref<TreeNode>&) {}
void addCityController::viewDidLoad() {}
void addCityController::viewWillAppear(bool) {}
void addCityController::viewWillDisappear(bool) {}
long addCityController::numberOfSectionsInTableView(UITableView*) { return 0; }
long addCityController::tableView_numberOfRowsInSection(UITableView*, long) { return 0; }
CGFloat addCityController::tableView_heightForHeaderInSection(UITableView*, long) { return 40; }
CGFloat addCityController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return 38; }
Ref<UIView> addCityController::tableView_viewForHeaderInSection(UITableView*, long) { return nullptr; }
Ref<UITableViewCell> addCityController::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath&) {
    return make<UITableViewCell>();
}
void addCityController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath&) {}
void addCityController::searchBar_textDidChange(UISearchBar*, const std::string&) {}
void addCityController::searchBarSearchButtonClicked(UISearchBar*) {}
void addCityController::locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const CLLocation&,
                                                                         const CLLocation&) {}
void addCityController::locationManager_didFailWithError(CLLocationManager*, const std::string&) {}
void addCityController::reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const MKPlacemark&) {}
void addCityController::reverseGeocoder_didFailWithError(MKReverseGeocoder*, const std::string&) {}
void addCityController::alertView_clickedButtonAtIndex(UIAlertView*, long) {}
void addCityController::keyboardWillShow(const NSNotification&) {}
void addCityController::keyboardWillHide(const NSNotification&) {}
void addCityController::changeShareContentHeight_withDuration(CGFloat, double) {}
void addCityController::loadProvinceList() {}
void addCityController::loadCityList() {}
std::string addCityController::getProvinceWithID(const std::string&) const { return ""; }
void addCityController::btnAction(UIButton*) {}
void addCityController::changeColor(UIButton*) {}
void addCityController::resetColor(UIButton*) {}
void addCityController::reloadData(UIButton*) {}
void addCityController::deselect() {}
void addCityController::searchDone() {}
void addCityController::leftBtn() {}
void addCityController::startLocation() {}
void addCityController::startLocationfirst() {}
