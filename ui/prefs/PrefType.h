#pragma once

#include "PrefValue.h"

#include <string>

// The maker's reverse-domain application identifier: the domain all of the maker's products share, and the
// stem of every per-product domain.
inline constexpr char makerPrefsIdentifier[] = "com.tavrosine";

// Accessor for one key in one preference domain. found tells how the last read or write through this record
// went: a read finds only a value of the expected kind (and, for numbers, an exact 32-bit integer).
// None of the operations synchronises; writers call syncPrefs on the domain afterwards.
struct PrefType
{
    std::string key;
    std::string domain;
    bool found = false;

    PrefType(std::string domainName, std::string keyName);

    int getIntPref();
    std::string getStringPref();
    PrefType& setIntPref(int value);
    PrefType& setStringPref(const std::string& value);
};

// The maker-wide domain for an empty suffix, else the identifier, "." and the suffix.
std::string prefsDomain(const std::string& suffix);

// Makes this process's writes to the domain durable and visible to other processes, and picks up theirs.
void syncPrefs(std::string domain);

// What a person is told when a preference they changed could not be stored. The file is left as it was; the
// value holds in this process all the same and is stored by the next synchronisation that can write the file.
inline constexpr char prefsNotSavedTitle[] = "Preferences Not Saved";
inline constexpr char prefsReadOnlyFile[] = "The preferences file is read-only, so it was left unchanged.";
inline constexpr char prefsDoubledKey[] =
    "The preferences file holds a key written twice in one place, so it was left unchanged.";
inline constexpr char prefsDanglingLink[] =
    "The preferences file is a link to a file that cannot be found, so it was left unchanged.";
inline constexpr char prefsLinkLoop[] =
    "The preferences file is a link that leads round in a circle, so it was left unchanged.";
inline constexpr char prefsLockInUse[] = "The preferences file is in use and could not be locked.";
inline constexpr char prefsLockFileUnusable[] =
    "The preferences file's lock file belongs to another user, is read-only or is not a file, so the preferences "
    "file was left unchanged.";
inline constexpr char prefsWriteFailed[] = "The preferences file could not be written.";
inline constexpr char prefsChangeKept[] = "The change holds until the program closes.";

// syncPrefs, and what kept the writes from the file as a person is told it (the reason and what becomes of the
// change); empty when they reached it or there were none.
std::string syncPrefsTellingWhy(const std::string& domain);

// The domain's file, as the user finds it.
std::string prefsFile(const std::string& domain);

// True when the key holds a value of the expected kind; the value is then copied into value.
bool copyPrefValue(const std::string& domain, const std::string& key, orv::prefs::PrefValue::Kind expected,
                   orv::prefs::PrefValue& value);

void setPrefValue(const std::string& domain, const std::string& key, const orv::prefs::PrefValue& value);
