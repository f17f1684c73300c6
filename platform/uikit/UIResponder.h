#pragma once
// The responder chain: touches not handled by a view go to its controller, its superview,
// the window and the application; typing goes to the first responder.
#include "NSObject.h"
#include "UITouch.h"

#include <string>

class UIResponder : public NSObject {
public:
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
        if (auto* n = nextResponder()) n->touchesBegan_withEvent(touches, event);
    }
    virtual void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
        if (auto* n = nextResponder()) n->touchesMoved_withEvent(touches, event);
    }
    virtual void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
        if (auto* n = nextResponder()) n->touchesEnded_withEvent(touches, event);
    }
    virtual void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
        if (auto* n = nextResponder()) n->touchesCancelled_withEvent(touches, event);
    }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Typed text and the delete key, for the first responder.
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    // The one first responder, if any.
    static Ref<UIResponder> currentFirstResponder();
};
