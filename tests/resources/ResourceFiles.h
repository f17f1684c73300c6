#pragma once
// Paths of the packaged resources and small readers shared by the resource tests.
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace resources_test {

inline std::string packaged(const std::string& name) {
    return std::string(QINGYU_PACKAGED_RESOURCES) + "/" + name;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The phrase table: (text to match, clip name) in table order.
inline std::vector<std::pair<std::string, std::string>> phraseTable() {
    std::vector<std::pair<std::string, std::string>> rows;
    std::ifstream in(QINGYU_VOICEPACK_PHRASES);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        rows.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return rows;
}

} // namespace resources_test
