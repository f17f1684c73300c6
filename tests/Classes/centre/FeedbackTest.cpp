// The feedback form against the service: what is sent for which input, which replies end the
// form, and that a failed send keeps both texts.
#include "CentreFixture.h"

#include "NSString.h"
#include "SendFeedBack.h"

namespace {

class FeedbackTest : public CentreTest {
protected:
    // The settings page is opened once and reused, so a test can call this again after a form has
    // closed. The second on the clock lets the presentation finish. EXPECT_TRUE only records a
    // miss and null is still returned, so a caller should assert the result before using it.
    Ref<SendFeedBack> openForm() {
        if (!settings) openSettings();
        tapRow(3, 0);
        clock.advance(1);
        auto form = std::dynamic_pointer_cast<SendFeedBack>(presented());
        EXPECT_TRUE(form);
        return form;
    }
    void fill(const Ref<SendFeedBack>& form, const std::string& text, const std::string& contact) {
        form->contentTV()->setText(text);
        form->contactTF()->setText(contact);
    }
    // Returned by value, so a size taken before a send stays a fixed baseline for the check after
    // it.
    std::vector<Json> kept() { return service->replies().settings().suggestions(); }
    // Counts units, not bytes: repeat("好", 501) is 501 characters but 1503 bytes in UTF-8, which
    // tells a limit on characters from a limit on bytes.
    static std::string repeat(const std::string& unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += unit;
        return s;
    }
};

TEST_F(FeedbackTest, TheFormAsBuilt) {
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->topTitle()->text(), "意见反馈");
    EXPECT_EQ(form->contentLabel()->text(), "请输入您的建议或意见：");
    EXPECT_EQ(form->contactTF()->placeholder(), "手机号或邮箱（非必填）");
    EXPECT_EQ(form->contentTV()->frame(), CGRectMake(10, 75, 300, 80));
    EXPECT_EQ(form->contactTF()->frame(), CGRectMake(10, 165, 300, 35));
    EXPECT_EQ(form->sendBut()->frame(), CGRectMake(275, 10, 35, 35));
    EXPECT_TRUE(form->contentTV()->isFirstResponder()) << "the suggestion takes the keyboard at once";
    tapView(form->backBut());
    clock.advance(1);
    EXPECT_FALSE(presented());
}

// Refused cases leave the form open for the next case, while sent ones close it, so the loop works
// from whichever state the last case left.
TEST_F(FeedbackTest, InputDecidesWhatIsSent) {
    // One past each limit; the last case sends exactly 500 and 50, so both sides of each boundary
    // are covered.
    const std::string long501 = repeat("好", 501), contact51 = repeat("1", 51);
    // Spaces and tabs around the suggestion are trimmed but line breaks are not: "\n\n" goes out
    // as it is. The contact loses its line breaks too, and a blank one adds no key at all. A
    // contact with an @ is sent as email, the digits as phone. Where an alert is expected, sent is
    // null and is not compared.
    const struct {
        const char* what;
        std::string text, contact;
        std::string alert; // "" when the suggestion goes out
        Json sent;
    } cases[] = {
        {"blanks only", "   \t ", "", "请输入反馈内容", nullptr},
        {"line breaks only", "\n\n", "", "", {{"msg", "\n\n"}}},
        {"an e-mail", "  很好用  ", " a@b ", "", {{"msg", "很好用"}, {"email", "a@b"}}},
        {"a phone number", "好", "13800000000\n", "", {{"msg", "好"}, {"phone", "13800000000"}}},
        {"a blank contact", "好", "  \n ", "", {{"msg", "好"}}},
        {"501 units", long501, "", "反馈内容不能超过500字", nullptr},
        {"a contact of 51", "好", contact51, "联系方式不能超过50字", nullptr},
        {"500 and 50", repeat("好", 500), repeat("1", 50), "", {{"msg", repeat("好", 500)}, {"phone", repeat("1", 50)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panels.alerts.clear();
        auto form = std::dynamic_pointer_cast<SendFeedBack>(presented());
        if (!form) form = openForm();
        ASSERT_TRUE(form);
        // The service keeps suggestions and counts from earlier cases, so each case is measured
        // against its own starting values.
        const std::size_t before = kept().size();
        const int requests = service->requestCount("sugg");
        fill(form, c.text, c.contact);
        // The reply comes late, so the overlay is seen before it arrives.
        if (c.alert.empty()) service->delayNextReplies(0.3, 1, "sugg");
        tapView(form->sendBut());
        if (!c.alert.empty()) {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{c.alert});
            // An unchanged count shows that the input was refused before any request was made.
            EXPECT_EQ(service->requestCount("sugg"), requests);
            EXPECT_EQ(presented(), form) << "the form stays";
            continue;
        }
        EXPECT_TRUE(overlayShown(form));
        ASSERT_TRUE(waitForIdle());
        ASSERT_EQ(kept().size(), before + 1);
        // The whole object is compared, so an extra key, such as an empty phone, would fail as
        // well.
        EXPECT_EQ(kept().back(), c.sent);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"反馈成功，谢谢您的支持"});
        // Lets the dismissal finish; otherwise the next case could pick up the closing form
        // instead of opening a new one.
        clock.advance(1);
        EXPECT_FALSE(presented()) << "dismissed after success";
    }
}

// Replies are handed straight to the form's callbacks, so no request is sent and each case
// controls the exact JSON the form sees.
TEST_F(FeedbackTest, RepliesDecideWhetherTheFormStays) {
    const Json success{{"h", {{"is", "1"}, {"pt", "sugg"}}}, {"b", {{"sugg", {{"rs", "1"}}}}}};
    const struct {
        const char* what;
        Json data;
        bool failure;
        std::string alert; // "" for none
        bool stays;
    } cases[] = {
        {"success", success, false, "反馈成功，谢谢您的支持", false},
        {"an error code", {{"h", {{"is", "-3"}, {"pt", "sugg"}}}, {"b", Json::object()}}, false, "反馈失败，请重新尝试", true},
        {"not JSON", Json(), false, "反馈失败，请重新尝试", true},
        {"a failure", Json(), true, "反馈失败，请重新尝试", true},
        {"another request's reply", {{"h", {{"is", "1"}, {"pt", "check"}}}, {"b", Json::object()}}, false, "", true},
        {"no header", {{"b", Json::object()}}, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panels.alerts.clear();
        auto form = std::dynamic_pointer_cast<SendFeedBack>(presented());
        if (!form) form = openForm();
        ASSERT_TRUE(form);
        fill(form, "建议", "a@b");
        // A failure carries no data and has its own callback; the flag tells the form which
        // request ended.
        if (c.failure) form->didFailed(SendFeedBack::kFlagSugg);
        else form->didFinishDownloadData_withFlag(c.data, SendFeedBack::kFlagSugg);
        EXPECT_EQ(alertMessages(), c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        // The time passes in every case, so a form that wrongly began to close would be gone by
        // the next check.
        clock.advance(1);
        // Works in both directions: a form that should close must be gone, and one that should
        // stay must be the same object, not a new one.
        EXPECT_EQ(presented() == form, c.stays);
        if (c.stays) {
            EXPECT_EQ(form->contentTV()->text(), "建议");
            EXPECT_EQ(form->contactTF()->text(), "a@b");
        }
    }
}

TEST_F(FeedbackTest, AGarbledReplyOrAClosedConnectionKeepsTheTextAndTwoEqualSendsBothArrive) {
    auto form = openForm();
    ASSERT_TRUE(form);
    fill(form, "同样的建议", "");
    service->garbleNextReplies(1, "sugg");
    tapView(form->sendBut());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"反馈失败，请重新尝试"});
    EXPECT_EQ(presented(), form);
    EXPECT_EQ(form->contentTV()->text(), "同样的建议");
    EXPECT_FALSE(overlayShown(form));

    panels.alerts.clear();
    service->closeNextReplies(1, "sugg");
    tapView(form->sendBut());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"反馈失败，请重新尝试"});
    EXPECT_EQ(presented(), form);

    // The fields are not filled again: this third send succeeds with the text that survived the
    // two failures.
    panels.alerts.clear();
    tapView(form->sendBut());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"反馈成功，谢谢您的支持"});
    auto again = openForm();
    fill(again, "同样的建议", "");
    tapView(again->sendBut());
    ASSERT_TRUE(waitForIdle());
    // Garbled, closed and two successful sends make four requests, yet two suggestions are kept,
    // so the failed sends stored nothing and the equal texts were not merged.
    EXPECT_EQ(service->requestCount("sugg"), 4) << "every send reaches the service";
    EXPECT_EQ(kept().size(), 2u);
}

} // namespace
