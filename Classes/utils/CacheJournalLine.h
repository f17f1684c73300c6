#pragma once
// One line of the reply cache's journal: a key set (with its reply file, the reply's size, its
// checksum and its expiry) or dropped.
//
// A line is a JSON object: {"c":<crc32>,"f":<file>,"k":<key>,"n":<size>,"t":<expiry>} sets a
// key ("t" left out when there is no expiry; "c" left out by earlier versions, whose replies are
// then checked by their size alone), {"d":1,"k":<key>} drops it. Lines are written the way the
// JSON writer writes them (members in name order), so a key's text in the journal is always the
// same and can be searched for (`keyText`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CacheJournalLine {
    std::string key, expiry;     // expiry: "%f" text; "" for none
    std::uint64_t file = 0;      // 0: no reply bytes (a picture's expiry only)
    std::size_t size = 0;
    std::optional<std::uint32_t> checksum; // CRC-32 of the reply; none in earlier versions' lines
    bool dropped = false;

    // The line's text, with its newline, appended to out.
    void appendTo(std::string& out) const;
    // Reads one line (without its newline) into this; false for a line that is skipped
    // (damaged, cut short by a crash, naming no key). Lines of every form earlier versions
    // wrote are read.
    bool read(std::string_view text);
    // How a key appears in the lines written: "k":<key as JSON text>.
    static std::string keyText(const std::string& key);
    // The checksum a line keeps of reply bytes.
    static std::uint32_t checksumOf(std::string_view bytes);

    // The largest reply size a line may give.
    static constexpr unsigned long long kLargestReply = 1ULL << 40;
};
