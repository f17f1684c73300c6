#pragma once
// The one reader of the "index" reply (the weather of a place): b.index.cts[0] with its current
// conditions "cc", forecast days "fc", tips "tip" and life indices "idx". The travel spots'
// "lx" reply has the same shape under its own name. Each screen takes the fields it shows
// from the records made here.
#include "Json.h"
#include "idexModel.h"
#include "mainVCmainVModel.h"

#include <string>
#include <vector>

namespace IndexReply {

// cts[0] of the payload b.<name> when it is an object, else null.
const Json* firstPlace(const Json& reply, const std::string& name = "index");
// Whether a screen can use the reply: a first place with its current conditions.
bool usable(const Json& reply, const std::string& name = "index");

// The current conditions of a place; null when it has no "cc" object.
Ref<SstqModel> conditions(const Json& place);
std::vector<Ref<FcModel>> days(const Json& place);
std::vector<Ref<tipModel>> tips(const Json& place);
std::vector<Ref<idexModel>> indices(const Json& place);

// Conditions and forecast days of the first place, and its name "nm" when asked for; null
// without a first place.
Ref<mainVCmainVModel> record(const Json& reply, const std::string& name = "index", std::string* nm = nullptr);

} // namespace IndexReply
