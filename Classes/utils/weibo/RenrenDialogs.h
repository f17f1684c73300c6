#pragma once
// The program's own Renren operations: the authorization and the web dialogs in the
// RenRenAuthorizeView popup, and the two result handlers the popup calls. One shared object
// serves the shared Renren client.
#include "Renren.h"
#include "RenRenAuthorizeView.h"

#include <vector>

class RenrenDialogs : public NSObject, public RenRenAuthorizeViewDelegate {
public:
    static Ref<RenrenDialogs> shared();
    static void resetSharedForTests();

    // Deletes the cookies of the authorization and widget hosts; with a valid session stops
    // there; otherwise shows the authorization popup (nullptr when none was shown).
    Ref<RenRenAuthorizeView> renrenLogIn(const std::vector<std::string>& permissions, const Ref<RenrenDelegate>& delegate);
    Ref<RenRenAuthorizeView> renrenWebDialog(const std::string& dialog, const social::Params& params,
                                             const Ref<RenrenDelegate>& delegate);

    void renrenLoginDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) override;
    void renrenWidgetDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) override;

    std::string description() const override { return "<RenrenDialogs>"; }
};
