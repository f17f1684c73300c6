#pragma once
// The image-loop products: cloud-image lists ("wxyt" colour, "wxyt_hw" infrared), cloud-image
// types ("wxyt_type") and their lists ("wxyt_by_type"), radar stations ("leida_station") and
// their lists ("leida"). The header's "plug" picks the province (200 福建, 201 海南,
// 202 江西, 203 吉林). Lists run oldest first up to the newest step at or before the service
// clock: 30 minutes apart for cloud images, 6 for radar. Each frame's path carries its time and
// its place in the list (1 the oldest); the file server answers it with the picture of that
// place, which names it as the player counts it ("第 5 帧" on the fifth of five).
#include "ReplyTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace ProductReplies {

bool knows(const std::string& name);
ReplyResult build(const std::string& name, const Json& header, const Json& body, const ReplyContext& ctx);
// The drawn picture (relative to the files folder) that answers a frame path such as
// "yt/200/colour/202607150930-5.jpg"; empty when the path is no frame. A radar frame shows
// echoes when `rainAt` (given) says the station's place had rain in the hour before the
// frame's hour began, as the station tables count it, and a clear screen when not.
using RainAt = std::function<bool(const std::string& place, double moment)>;
std::string frameFile(const std::string& path, const RainAt& rainAt = {});
// The web plug-ins' pages under /sh/ ("qxwb", "fwzq"), whole HTML documents; empty for any
// other name. Their script speaks the app's page bridge: it announces itself ready, shows the
// "sendHardware" message it gets and posts an event back with it. Their links point at base
// (the service's own "http://host:port").
std::string pluginPage(const std::string& name, const std::string& base);
// The plug-in catalogue ("plug"): provincePlugs, the sets of 福建省, 海南省, 江西省 and 吉林省,
// each with "channels" and "channels_other" of {id, name, url, ico}; web plug-ins lie under base.
ReplyResult catalogue(const std::string& base);

} // namespace ProductReplies
