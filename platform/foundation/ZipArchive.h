#pragma once
// Reading ZIP archives (minizip): open, walk the entries, extract into a folder.
//
// Extraction never writes outside the target folder: entries whose names are absolute, hold
// "..", a drive letter or a backslash, or that are symbolic links, are refused and reported,
// and no link already inside the target is followed. Each file is written to a temporary
// file and renamed into place only when its data checks out (CRC), so a damaged entry
// leaves no partial file behind.
#include "NSObject.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntryInfo {
    std::string name;               // as stored in the archive
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isEncrypted = false;
};

struct ZipExtractOptions {
    bool overwrite = true;          // replace files that exist in the target
    std::uint64_t maxTotalBytes = 0; // limit on the total uncompressed size; 0 = none
};

struct ZipExtractResult {
    bool success = false;                     // every entry extracted
    std::vector<std::string> written;         // entry names written, in archive order
    std::vector<std::string> failedEntries;   // entry names refused or failed
    std::string error;                        // what went wrong, first problem first; "" on success
};

class ZipArchive : public NSObject {
public:
    // Opens an archive and reads its directory; null (and a description in `error`) when the
    // file is missing or is not a readable ZIP archive (damaged or truncated).
    static Ref<ZipArchive> open(const std::string& path, std::string* error = nullptr);
    ~ZipArchive() override;

    const std::vector<ZipEntryInfo>& entries() const { return m_entries; }
    const std::string& path() const { return m_path; }

    // Extracts every entry into `target` (created with its parents when missing).
    ZipExtractResult extractTo(const std::string& target, const ZipExtractOptions& options = {});

    // Whether an entry name is safe to write under a target folder.
    static bool isSafeEntryName(const std::string& name);

    std::string description() const override { return "<ZipArchive " + m_path + ">"; }

    ZipArchive(std::string path, void* handle) : m_path(std::move(path)), m_handle(handle) {}

private:
    bool readDirectory(std::string* error);

    std::string m_path;
    void* m_handle = nullptr;   // unzFile
    std::vector<ZipEntryInfo> m_entries;
};
