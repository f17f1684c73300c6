#pragma once
// The home screen in a window of its own, as the root screen shows it: the window stack
// (a stand-in root screen at index 0, the window the bottom menu's host, a presenter of
// modal screens) with the home screen pushed at index 1, and the SMS composer presented on
// the home screen with the home screen as its delegate.
#include "Globals.h"
#include "NSUserDefaults.h"
#include "WindowStackTest.h"

#include <string>

class HomeTest : public WindowStackTest {
protected:
    HomeTest();
    ~HomeTest() override;
    // Takes the stack off the window and checks that the home screen went with it.
    void TearDown() override;

    // Stores the current city ("crtCity").
    void setCurrentCity(const std::string& city, const std::string& province);
    // Stores a reply under a request's envelope in the reply cache, fresh for 600 s.
    void cacheReply(const Json& envelope, const Json& reply);
    // Pushes the home screen (its view loads and the first load starts inside the push).
    void showHome();
    // Runs the loop until the refresh button has stopped and the client is idle.
    bool waitForRefreshEnd(double realLimit = 10);

    // Envelopes of the home requests for the current city.
    Json yjxxEnvelope(const std::string& area) const;
    static Json indexReply(int indices, bool withCc = true);
    static Json yjxxReply(int cityWarnings);
};
