#pragma once
// A sorted list of the file server's paths, shared by every reply that reads it: copying one
// copies a pointer, however many files the folder holds. Reads as a vector of paths.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FileList {
public:
    using Paths = std::vector<std::string>;

    FileList() = default;
    explicit FileList(std::shared_ptr<const Paths> paths) : m_paths(std::move(paths)) {}

    const Paths& paths() const { return m_paths ? *m_paths : none(); }
    operator const Paths&() const { return paths(); }
    bool empty() const { return paths().empty(); }
    std::size_t size() const { return paths().size(); }
    const std::string& operator[](std::size_t i) const { return paths()[i]; }
    Paths::const_iterator begin() const { return paths().begin(); }
    Paths::const_iterator end() const { return paths().end(); }
    friend bool operator==(const FileList& a, const Paths& b) { return a.paths() == b; }

private:
    static const Paths& none() {
        static const Paths nothing;
        return nothing;
    }
    std::shared_ptr<const Paths> m_paths;
};
