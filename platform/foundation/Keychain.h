#pragma once
// A small keychain: generic-password items by service and account, kept in a file only the
// user can read (Library/keychain.plist, mode 0600) under the app home.
// Operations return statuses with the platform's values. Safe to call from any thread.
#include <cstdint>
#include <string>

using OSStatus = std::int32_t;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecIO = -36;               // the keychain file could not be written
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

    // Tests: every operation fails with `status` and touches nothing, until called with
    // errSecSuccess.
    static void setInjectedError(OSStatus status);
};
