#pragma once
// A small keychain: generic-password items by service and account, kept in a file only the
// user can read (Library/keychain.plist, mode 0600) under the app home.
// Operations return statuses with the platform's values. A keychain file that is there but
// could not be read fails every operation with errSecIO and is left as it is (never moved
// aside or written over). Safe to call from any thread.
#include <cstdint>
#include <string>

using OSStatus = std::int32_t;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecIO = -36;               // the keychain file could not be read or written
constexpr OSStatus errSecParam = -50;            // an empty service or account
constexpr OSStatus errSecDuplicateItem = -25299;
constexpr OSStatus errSecItemNotFound = -25300;

class Keychain {
public:
    // Adds an item; errSecDuplicateItem when one exists for the service and account.
    static OSStatus addGenericPassword(const std::string& service, const std::string& account,
                                       const std::string& password);
    // Reads an item's password; errSecItemNotFound when there is none.
    static OSStatus copyGenericPassword(const std::string& service, const std::string& account,
                                        std::string* password);
    // Replaces an existing item's password; errSecItemNotFound when there is none.
    static OSStatus updateGenericPassword(const std::string& service, const std::string& account,
                                          const std::string& password);
    static OSStatus deleteGenericPassword(const std::string& service, const std::string& account);

    // The file of the current app home.
    static std::string path();
    // The errno of the last operation's read of the file when it could not be read, else 0.
    static int lastReadError();

    // Tests: every operation fails with `status` and touches nothing, until called with
    // errSecSuccess.
    static void setInjectedError(OSStatus status);
};
