#pragma once
// The phone's screen (320 points wide, 480 or 568 high, scale 1 or 2) and the device.
#include "CGGeometry.h"
#include "AppIdentity.h"
#include "NSObject.h"

class UIScreenMode : public NSObject {
public:
    explicit UIScreenMode(CGSize s) : m_size(s) {}
    CGSize size() const { return m_size; } // pixels
private:
    CGSize m_size;
};

class UIScreen : public NSObject {
public:
    static Ref<UIScreen> mainScreen();
    // The front ends choose the screen: height 480 or 568, scale 1 or 2.
    static void configure(CGFloat height, CGFloat scale);

    CGRect bounds() const { return CGRectMake(0, 0, 320, m_height); }
    // The bounds less the status bar when it shows.
    CGRect applicationFrame() const;
    CGFloat scale() const { return m_scale; }
    Ref<UIScreenMode> currentMode() const { return make<UIScreenMode>(CGSizeMake(320 * m_scale, m_height * m_scale)); }

private:
    CGFloat m_height = 568, m_scale = 2;
};

enum UIUserInterfaceIdiom { UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad };

class UIDevice : public NSObject {
public:
    static Ref<UIDevice> currentDevice();
    const std::string& systemVersion() const { return m_systemVersion; }
    // "6.1" or "7.0" (the front ends' --system option; tests).
    void setSystemVersion(const std::string& v);
    // The major version as a number (6.1 → 6.1).
    double systemVersionNumber() const;
    std::string systemName() const { return "iPhone OS"; }
    std::string model() const { return "iPhone"; }
    std::string name() const { return appIdentity().displayName + " Simulator"; }
    UIUserInterfaceIdiom userInterfaceIdiom() const { return UIUserInterfaceIdiomPhone; }

private:
    std::string m_systemVersion = "6.1";
};
