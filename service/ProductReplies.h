#pragma once
// The image-loop products: cloud-image lists ("wxyt" colour, "wxyt_hw" infrared), cloud-image
// types ("wxyt_type") and their lists ("wxyt_by_type"), radar stations ("leida_station") and
// their lists ("leida"). The header's "plug" picks the province (200 福建, 201 海南,
// 202 江西, 203 吉林). Lists run oldest first up to the newest step at or before the service
// clock: 30 minutes apart for cloud images, 6 for radar. Each frame's path carries its time;
// the file server answers it with one of the 12 pictures drawn for its series.
#include "ReplyBuilder.h"

#include <string>
#include <vector>

namespace ProductReplies {

bool knows(const std::string& name);
ReplyResult build(const std::string& name, const Json& header, const Json& body, const ReplyContext& ctx);
// The drawn picture (relative to the files folder) that answers a frame path such as
// "yt/200/colour/202607150930.jpg"; empty when the path is no frame.
std::string frameFile(const std::string& path);

} // namespace ProductReplies
