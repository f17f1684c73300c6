#pragma once
// A small file manager over std::filesystem. Every operation reports failure by its result
// (and, when `error` is given, a short description); none throws.
#include "NSObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NSFileAttributes {
    std::uint64_t size = 0;          // bytes (0 for folders)
    double modificationDate = 0;     // seconds since 1970
    bool isDirectory = false;
};

class NSFileManager : public NSObject {
public:
    static Ref<NSFileManager> defaultManager();

    bool fileExistsAtPath(const std::string& path) const;
    bool fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) const;
    // With intermediates, missing parents are made too and an existing folder is success.
    bool createDirectoryAtPath_withIntermediateDirectories(const std::string& path, bool intermediates,
                                                           std::string* error = nullptr) const;
    // Removes a file, a link or a whole folder. A missing item is a failure.
    bool removeItemAtPath(const std::string& path, std::string* error = nullptr) const;
    // Names (not paths) of a folder's entries, sorted; nullopt when it is not a readable folder.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      std::string* error = nullptr) const;
    // Copies a file or a folder tree; fails when the destination exists.
    bool copyItemAtPath_toPath(const std::string& src, const std::string& dst, std::string* error = nullptr) const;
    // Renames, or copies and removes across file systems; fails when the destination exists.
    bool moveItemAtPath_toPath(const std::string& src, const std::string& dst, std::string* error = nullptr) const;
    std::optional<NSFileAttributes> attributesOfItemAtPath(const std::string& path,
                                                           std::string* error = nullptr) const;
};
