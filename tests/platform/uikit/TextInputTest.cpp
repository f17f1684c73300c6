// Typing reaches the first responder; the keyboard announces itself with its frames.
#include "UIFixture.h"
#include "NSNotificationCenter.h"
#include "UIKeyboard.h"
#include "UISearchBar.h"
#include "UITextView.h"

namespace {

// Types into a search bar, a text field and a text view through the shared keyboard, and checks
// who takes the text and what the keyboard announces. Typing names no target: it goes to whichever
// view has the focus. The delegate logs the search bar's callbacks and can refuse focus or a
// letter, while the fixture records the keyboard's notifications in the order they are posted.
struct Searcher : NSObject, UISearchBarDelegate, UITextFieldDelegate {
    std::vector<std::string> log;
    bool allowBegin = true;
    bool searchBarShouldBeginEditing(UISearchBar*) override { log.push_back("should-begin"); return allowBegin; }
    void searchBar_textDidChange(UISearchBar*, const std::string& t) override { log.push_back("change " + t); }
    // Giving up the focus here is what sends the keyboard away after Return.
    void searchBarSearchButtonClicked(UISearchBar* b) override { log.push_back("search"); b->resignFirstResponder(); }
    bool textField_shouldChangeCharactersInRange_replacementString(UITextField*, NSRange r, const std::string& s) override {
        // Compares the whole replacement, so only an x typed by itself is refused; "xy" would
        // pass.
        return s != "x"; // refuses one letter
    }
};

class TextInputTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // The keyboard is shared by the whole process, so it is reset both before and after each
        // test.
        UIKeyboard::resetForTests();
        observer = make<NSObject>();
        for (const char* n : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification, UIKeyboardWillChangeFrameNotification})
            NSNotificationCenter::defaultCenter()->addObserver(observer, n, [this](const NSNotification& note) {
                // A missing duration is recorded as -1, so it cannot pass for a real one.
                seen.push_back({note.name, UIKeyboardRectFromValue(note.userInfo[UIKeyboardFrameEndUserInfoKey]),
                                note.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, -1.0)});
            });
    }
    void TearDown() override {
        // The observer's block captures this fixture, so it must be gone before the fixture is.
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
        UIFixture::TearDown();
        UIKeyboard::resetForTests();
    }
    struct Seen {
        std::string name;
        CGRect end;
        double duration;
    };
    Ref<NSObject> observer;
    std::vector<Seen> seen;
};

TEST_F(TextInputTest, SearchBarTakesTypingAndTheKeyboardPostsItsFrames) {
    auto searcher = make<Searcher>();
    auto bar = make<UISearchBar>(CGRectMake(10, 0, 300, 45));
    bar->setPlaceholder("请输入城市名或拼音");
    bar->setDelegate(searcher);
    window->addSubview(bar);
    ASSERT_TRUE(bar->backgroundView()); // screens remove it
    bar->backgroundView()->removeFromSuperview();
    bar->layoutIfNeeded();

    tap({150, 22});
    ASSERT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::shared()->isVisible());
    // Taking the focus posts two notifications, and the second of them is the show.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, UIKeyboardWillShowNotification);
    // The 216-point keyboard stands on the bottom of a 480-point screen, so its top is at 264.
    EXPECT_EQ(seen[1].end, CGRectMake(0, 480 - 216, 320, 216));
    EXPECT_EQ(seen[1].duration, 0.25);

    EXPECT_TRUE(UIKeyboard::typeText("福州"));
    UIKeyboard::typeText("a");
    UIKeyboard::deleteBackward();
    UIKeyboard::deleteBackward(); // one whole Chinese character
    EXPECT_EQ(bar->text(), "福");
    UIKeyboard::pressReturn();
    // Lets pending work finish before the checks that the keyboard has gone.
    RunLoop::main().runUntilIdle();
    // 福州 was typed in one call and arrives as one change, while each deletion reports its own.
    std::vector<std::string> expected{"should-begin", "change 福州", "change 福州a", "change 福州", "change 福", "search"};
    EXPECT_EQ(searcher->log, expected);
    EXPECT_FALSE(UIKeyboard::shared()->isVisible());
    EXPECT_EQ(seen.back().name, UIKeyboardWillHideNotification);
    // The end frame starts at the screen's bottom edge, so nothing of the keyboard is left in
    // view.
    EXPECT_EQ(seen.back().end.origin.y, 480);
    EXPECT_FALSE(UIKeyboard::typeText("x")); // nothing has the focus
}

TEST_F(TextInputTest, RefusedBeginningTakesNoFocusAndShowsNoKeyboard) {
    auto searcher = make<Searcher>();
    searcher->allowBegin = false;
    auto bar = make<UISearchBar>(CGRectMake(10, 0, 300, 45));
    bar->setDelegate(searcher);
    window->addSubview(bar);
    bar->layoutIfNeeded();
    tap({150, 22});
    EXPECT_FALSE(bar->isFirstResponder());
    // A refused start posts nothing at all, not even a frame change.
    EXPECT_TRUE(seen.empty());
}

TEST_F(TextInputTest, MovingBetweenFieldsKeepsTheKeyboardUp) {
    auto delegate = make<Searcher>();
    auto a = make<UITextField>(CGRectMake(10, 10, 200, 30));
    auto b = make<UITextView>(CGRectMake(10, 60, 200, 100));
    a->setDelegate(delegate);
    window->addSubview(a);
    window->addSubview(b);
    ASSERT_TRUE(a->becomeFirstResponder());
    // Typed one at a time, because the delegate judges each replacement as a whole.
    for (const char* k : {"a", "x", "b"}) UIKeyboard::typeText(k);
    EXPECT_EQ(a->text(), "ab"); // the delegate refused "x"
    ASSERT_TRUE(b->becomeFirstResponder());
    // If the first field's loss of focus had left a hide waiting, it would run here, before the
    // visibility check.
    RunLoop::main().runUntilIdle();
    UIKeyboard::typeText("第一行\n第二行");
    EXPECT_EQ(b->text(), "第一行\n第二行");
    EXPECT_TRUE(UIKeyboard::shared()->isVisible());
    size_t shows = 0;
    for (auto& s : seen) shows += s.name == UIKeyboardWillShowNotification;
    // The one show belongs to the first field; moving to the text view posts no other.
    EXPECT_EQ(shows, 1u);
}

} // namespace
