#pragma once
// The warnings page of the home screen: three sections, the defence and special services, the
// province's warnings and the city's warnings, each under a heading row. The first two show
// three entries until their heading is tapped; a warning opens its popup, a service its web
// page (http and https addresses only), and the city heading opens a chooser of the province's
// cities whose buttons go to the target's closeDialog(button).
//
// Made in two steps (see popInfoView.h): make<mainVCinfoV>() then initWithFrame(frame), or create.
#include "UIButton.h"
#include "UITableView.h"
#include "warningModel.h"

#include <string>
#include <vector>

class JIXDialog;

class mainVCinfoV : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    mainVCinfoV() = default;
    // The home screen passes (0, 0, 320, screen height - 130).
    void initWithFrame(CGRect frame);
    static Ref<mainVCinfoV> create(CGRect frame);

    // Keeps the record (none: only the province heading shows) and reloads.
    void updateView(const Ref<warningModel>& model);

    // The receiver of the city buttons: any object with closeDialog(const Ref<UIButton>&),
    // held weakly.
    template <class T> void setM_target(const Ref<T>& target) {
        m_target = std::static_pointer_cast<NSObject>(target);
        m_cityAction = TargetAction<const Ref<UIButton>&>(
            target, [](T* t, const Ref<UIButton>& button) { t->closeDialog(button); });
    }
    Ref<NSObject> m_targetObject() const { return m_target.lock(); }

    // The city chooser.
    void selectCity();
    void closeDialog();
    void deselect();

    long numberOfSectionsInTableView(UITableView*) override { return 3; }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // The chooser's cities: every non-empty part of the ";"-joined list.
    static std::vector<std::string> chooserCities(const std::string& citys);

    const Ref<UITableView>& m_tableView() const { return m_table; }
    const Ref<warningModel>& m_dataSource() const { return m_model; }
    long expandSec() const { return m_expandSec; }
    Ref<JIXDialog> dialog() const { return t_dialog.lock(); }

    std::string description() const override { return "<mainVCinfoV>"; }

private:
    const std::vector<Ref<dwsModel>>* sectionList(long section) const;
    Ref<UITableView> m_table;
    Ref<warningModel> m_model;
    Weak<JIXDialog> t_dialog; // the chooser lives in its own window until it is closed
    Weak<NSObject> m_target;
    TargetAction<const Ref<UIButton>&> m_cityAction;
    long m_expandSec = -1;
};
