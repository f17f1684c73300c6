#pragma once
// Property lists (XML and binary) as Json values.
//
// Dictionaries, arrays, strings, integers, reals and booleans map to the same Json kinds;
// data maps to Json binary; a date reads as its seconds since 1970 (a number). Json null has
// no property-list form: a value holding null anywhere cannot be written.
#include "Json.h"

#include <optional>
#include <string>
#include <sys/types.h>

class PropertyList {
public:
    // Parses an XML or binary property list. Damaged or unsupported input (bad syntax,
    // text that is not UTF-8, nesting deeper than maxDepth) gives nullopt.
    static std::optional<Json> fromData(const std::string& bytes);
    static std::optional<Json> readFile(const std::string& path);

    // XML form; nullopt when the value cannot be a property list (see isPropertyList).
    // Control characters other than tab, newline and carriage return cannot appear in XML
    // and are left out of the text.
    static std::optional<std::string> toXML(const Json& value);
    static std::optional<std::string> toBinary(const Json& value);

    // Writes the XML form atomically (see writeFileAtomically); false when the value is not a
    // property list or the write fails.
    static bool writeFile(const std::string& path, const Json& value, mode_t mode = 0644);

    // Whether the value holds only dictionaries, arrays, strings (valid UTF-8), numbers,
    // booleans and data, nested at most maxDepth deep.
    static bool isPropertyList(const Json& value);

    static constexpr int maxDepth = 512;
};
