/*
 * Reads and writes numbers and texts by domain and key through one store shared by the whole
 * process. Reads go through copyPrefValue, which checks the kind, and writes through setPrefValue.
 * Writing and synchronising are separate steps, and only the synchronisation reports whether the
 * file could be updated.
 */
#include "PrefType.h"

#include "PrefStore.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using orv::prefs::PrefStore;
using orv::prefs::PrefValue;

namespace
{

// Texts come back through a fixed buffer whose last byte is the terminator.
constexpr std::size_t textReadLimit = 8191;

// Continuation bytes have 10 as their top two bits: 0xA9 masks to 0x80 and matches, while the lead
// byte 0xC3 masks to 0xC0 and does not.
bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

PrefType::PrefType(std::string domainName, std::string keyName) : key(std::move(keyName)), domain(std::move(domainName))
{
}

int PrefType::getIntPref()
{
    PrefValue value;
    std::int32_t result = 0;
    // The conversion is tried only on a number. Failure returns 0, which may also be a stored
    // value, so callers must check found.
    found = copyPrefValue(domain, key, PrefValue::Kind::number, value) && value.toInt32(result);
    return found ? result : 0;
}

std::string PrefType::getStringPref()
{
    PrefValue value;
    found = copyPrefValue(domain, key, PrefValue::Kind::text, value);
    if (! found)
        return {};

    const std::string& text = value.text();
    // Without a terminator find gives npos, so min picks the full size; a text holding a, b, NUL,
    // c is cut to 2 bytes.
    std::size_t length = std::min(text.find('\0'), text.size());
    if (length > textReadLimit)
    {
        // Cut short, but never in the middle of a character.
        length = textReadLimit;
        // Looks at the first byte to be dropped. If a three-byte character starts at 8190, byte
        // 8191 is a continuation, so length falls to 8190 and the whole character goes.
        while (length > 0 && isUtf8Continuation(text[length]))
            --length;
    }
    return text.substr(0, length);
}

PrefType& PrefType::setIntPref(int value)
{
    setPrefValue(domain, key, PrefValue::fromInt(value));
    found = true;
    return *this;
}

PrefType& PrefType::setStringPref(const std::string& value)
{
    setPrefValue(domain, key, PrefValue::fromText(value));
    found = true;
    return *this;
}

std::string prefsDomain(const std::string& suffix)
{
    std::string domain = makerPrefsIdentifier;
    if (! suffix.empty())
        domain += "." + suffix;
    return domain;
}

void syncPrefs(std::string domain)
{
    PrefStore::shared().synchronise(domain);
}

std::string syncPrefsTellingWhy(const std::string& domain)
{
    auto& store = PrefStore::shared();
    auto why = PrefStore::SyncFailure::none;
    if (store.synchronise(domain, &why))
        return {};

    // Stays in use for writeFailed, and for a failure that left why at none.
    const char* reason = prefsWriteFailed;
    switch (why)
    {
        case PrefStore::SyncFailure::readOnlyFile: reason = prefsReadOnlyFile; break;
        case PrefStore::SyncFailure::doubledKey: reason = prefsDoubledKey; break;
        case PrefStore::SyncFailure::danglingLink: reason = prefsDanglingLink; break;
        case PrefStore::SyncFailure::linkLoop: reason = prefsLinkLoop; break;
        case PrefStore::SyncFailure::lockInUse: reason = prefsLockInUse; break;
        case PrefStore::SyncFailure::lockFileUnusable: reason = prefsLockFileUnusable; break;
        // A process without a home folder has nowhere to keep preferences: nothing a person can act on.
        case PrefStore::SyncFailure::noStore: return {};
        case PrefStore::SyncFailure::none:
        case PrefStore::SyncFailure::writeFailed: break;
    }
    return std::string(reason) + " " + prefsChangeKept;
}

std::string prefsFile(const std::string& domain)
{
    return PrefStore::shared().fileFor(domain).string();
}

// A value of another kind counts as missing, and value is then left untouched. A text stored under
// a numeric preference is therefore replaced by the default when init runs.
bool copyPrefValue(const std::string& domain, const std::string& key, PrefValue::Kind expected, PrefValue& value)
{
    auto stored = PrefStore::shared().read(domain, key);
    if (! stored || stored->kind() != expected)
        return false;

    value = std::move(*stored);
    return true;
}

void setPrefValue(const std::string& domain, const std::string& key, const PrefValue& value)
{
    PrefStore::shared().write(domain, key, value);
}
