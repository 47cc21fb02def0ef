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

// True when the key holds a value of the expected kind; the value is then copied into value.
bool copyPrefValue(const std::string& domain, const std::string& key, orv::prefs::PrefValue::Kind expected,
                   orv::prefs::PrefValue& value);

void setPrefValue(const std::string& domain, const std::string& key, const orv::prefs::PrefValue& value);
