#pragma once
// The payloads of the product and article requests: numerical products ("szyb"), statistics
// images ("yqwd_img"), special forecasts ("ztyb_title", "ztyb_content"), hourly observation
// trends ("qst"), the weather summary ("qs") and the article channels ("art_channel",
// "art_title", "art_txt"). Deterministic by place, edition ("plug") and date.
#include "PlaceDirectory.h"
#include "ReplyTypes.h"

#include <optional>

namespace ArticleReplies {

const std::vector<std::string>& names();
// Nothing when the name is not one of these requests.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places, const std::string& filesDir);

// The channel's articles (23 of them), newest first, as "art_title" lists them.
constexpr int kChannelArticles = 23;

} // namespace ArticleReplies
