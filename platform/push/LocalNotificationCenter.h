#pragma once
// Push and local notifications.
//
// Local notifications are kept in Library/LocalNotifications.json (fire date, time zone, body,
// details, daily repeat). A damaged store is moved aside and logged; the notifications in it
// that read whole stay scheduled. While the client runs, each is delivered to the application
// delegate when its time comes on the run loop's clock; a daily one then moves on a calendar
// day in its time zone. One that fell due while the client was not running is handed over
// once, as the launch option "UIApplicationLaunchOptionsLocalNotificationKey". Scheduling
// never delivers at once: a daily notification whose fire date has passed is first delivered
// at the next occurrence of its wall-clock time, and a single one in the past is dropped.
//
// Registering for remote notifications answers after a moment with a device token (bytes)
// or a failure with a code; the front ends hand remote payloads to deliverRemoteNotification.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"
#include "RunLoop.h"

#include <optional>
#include <string>
#include <vector>

enum NSCalendarUnit { NSCalendarUnitNone = 0, NSDayCalendarUnit = 16 };

class UILocalNotification : public NSObject {
public:
    std::optional<NSDate> fireDate;
    Ref<NSTimeZone> timeZone; // null: the fire date is absolute
    std::string alertBody, alertAction, soundName;
    Json userInfo = Json::object();
    NSCalendarUnit repeatInterval = NSCalendarUnitNone;
    int applicationIconBadgeNumber = 0;

    // The form the store keeps and the application delegate receives.
    Json toJson() const;
    // Nothing when it is no object, a field has another type than toJson writes, or the fire
    // date is no real time (before 1970 or past 2^40 seconds).
    static Ref<UILocalNotification> fromJson(const Json& j);
};

extern const char* const UIApplicationLaunchOptionsLocalNotificationKey;
// The sound name that asks for the platform's default notification sound.
extern const char* const UILocalNotificationDefaultSoundName;
extern const char* const UIApplicationLaunchOptionsRemoteNotificationKey;

class LocalNotificationCenter : public NSObject {
public:
    static Ref<LocalNotificationCenter> shared();

    void scheduleLocalNotification(const Ref<UILocalNotification>& n);
    void cancelAllLocalNotifications();
    std::vector<Ref<UILocalNotification>> scheduledLocalNotifications();

    // Reads the store; notifications due before now are taken out for the launch options
    // (the first of them) and the rest are timed on the run loop. Returns the launch
    // options ({} when nothing was due). Call once before the application launches.
    Json start();
    // Delivers every notification due now to the application delegate (the run loop's timer
    // calls this; front ends and tests may too). Returns how many were delivered.
    int deliverDue();
    // Tests: forget the loaded store (the file stays).
    void resetForTests();

private:
    void load();
    void save();
    void arm();
    // Moves a due notification on (daily) or drops it; true when it stays.
    bool advance(Json& n, double now);
    bool m_loaded = false;
    std::vector<Json> m_items;
    RunLoop::TimerId m_timer = 0;
};

class PushCenter : public NSObject {
public:
    static Ref<PushCenter> shared();
    // Asks for a device token: after a moment the application delegate gets the token or the
    // configured failure; the token this home kept from an earlier launch comes at the next pass.
    void registerForRemoteNotificationTypes(int types);
    // The token handed out (16 bytes fixed per home; tests may set one) or a failure.
    void setDeviceToken(const std::string& bytes) { m_token = bytes; }
    void setRegistrationFailure(int code, const std::string& message) { m_failCode = code; m_failMessage = message; }
    void clearRegistrationFailure() { m_failCode = 0; }
    // A remote payload from the front ends (a JSON object); false when it is not one.
    bool deliverRemoteNotification(const Json& payload);
    bool deliverRemoteNotificationText(const std::string& json);
    static constexpr double kRegistrationDelay = 0.5;

private:
    std::string m_token;
    int m_failCode = 0;
    std::string m_failMessage;
};
