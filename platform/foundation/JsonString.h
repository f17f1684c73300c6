#pragma once
// JSON string texts on their own: the writer's escapes (JSONWrite writes every string so) and a
// reader of strings written with short escapes only, for readers of lines of their own format
// that find their strings without building JSON values.
#include <cstddef>
#include <string>
#include <string_view>

// One string as JSONWrite writes it, quotes included, appended to out: \" \\ \b \t \n \f \r,
// other control characters as \u00xx (lower case), everything else (Chinese included) as itself;
// bytes that are not UTF-8 as U+FFFD.
void appendJSONString(std::string& out, std::string_view s);
// Reads the JSON string whose opening quote is at text[i] into out and moves i past its closing
// quote. Only the short escapes (\" \\ \/ \b \t \n \f \r) are read: false for a \u escape, a
// raw control character or a missing closing quote, which only JSONParse decides.
bool readShortJSONString(std::string_view text, std::size_t& i, std::string& out);
