#pragma once
// A screen with a manual clock and a key window, a finger to tap with, and the device
// simulations (location, geocoder, messages) put back to their defaults around each test.
#include "CLLocationManager.h"
#include "MFMessageComposeViewController.h"
#include "MKReverseGeocoder.h"
#include "ScreenTest.h"
#include "UIAlertView.h"

class UIFixture : public ScreenTest {
protected:
    static void resetDevices() {
        CLLocationManager::resetForTests();
        MKReverseGeocoder::resetForTests();
        MFMessageComposeViewController::resetForTests();
    }
    void SetUp() override {
        ScreenTest::SetUp();
        resetDevices();
    }
    void TearDown() override {
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        window.reset();
        UIAlertView::resetForTests();
        resetDevices();
        ScreenTest::TearDown();
    }
};
