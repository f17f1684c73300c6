#include "ClientIdentity.h"

AppIdentity clientIdentity() {
    AppIdentity id;
    id.programName = "qingyu";
    id.displayName = "晴屿";
    id.bundleIdentifier = "com.qingyu.weather";
    id.environmentPrefix = "QINGYU";
    id.placeList = "cityList.xml";
    return id;
}
