/*
 * Loads the preferences from the store when the object is built, and later writes or rereads them
 * one at a time. Each preference goes through init, which reads its record, repairs or defaults
 * the value, enters it in the registry and synchronises its domain. The subclass's fromStored and
 * toStored do the conversion, while the scope picks the domain. Afterwards set changes the value
 * first and then stores it, so a failed store still leaves the new value in place.
 */
#include "KDJUserPrefs.h"

#include "PrefType.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <type_traits>

namespace juce
{

namespace
{

// The getter sets record.found, so call this before testing found.
template <typename Stored>
Stored readStored(PrefType& record)
{
    if constexpr (std::is_same_v<Stored, std::string>)
        return record.getStringPref();
    else
        return record.getIntPref();
}

template <typename Stored>
void writeStored(PrefType record, const Stored& stored)
{
    if constexpr (std::is_same_v<Stored, std::string>)
        record.setStringPref(stored);
    else
        record.setIntPref(stored);
}

// An empty suffix makes prefsDomain return the shared domain.
std::string domainSuffix(KDJUserPrefs::PrefScope scope)
{
    return scope == KDJUserPrefs::PrefScope::perProduct ? std::string(productNumber) : std::string();
}

} // namespace

template <typename T, typename Stored>
void KDJUserPrefs::Pref<T, Stored>::init(KDJUserPrefs& newOwner, PrefScope newScope, Prefs id, Registry& registry)
{
    owner = &newOwner;
    scope = newScope;
    const std::string suffix = domainSuffix(scope);
    const std::string ownDomain = prefsDomain(suffix);
    const PrefType record(ownDomain, this->getKey());

    // Corrections and defaults always go to the preference's own domain, also when the value came from the
    // maker-wide one. Only the advanced pane falls back to the maker-wide domain, and only once.
    std::function<void(PrefType, bool)> reader;
    // The reader is held in a std::function so that it can call itself. It captures locals by
    // reference, which holds only because it runs within init.
    reader = [this, &id, &suffix, &ownDomain, &reader](PrefType current, bool tryMakerWide)
    {
        const Stored stored = readStored<Stored>(current);
        if (current.found)
        {
            // Converting there and back exposes values that need repair: a stored window scale of
            // 500 becomes 200, differs from 500 and is written back, while 100 comes back equal
            // and causes no write.
            value = this->fromStored(stored);
            const Stored normalised = this->toStored(value);
            if (normalised != stored)
                writeStored(PrefType(ownDomain, this->getKey()), normalised);
            return;
        }

        // With an empty suffix, the maker-wide domain is the one just read, so a second look would
        // be pointless.
        if (tryMakerWide && id == Prefs::AlwaysOpenAdvPane && ! suffix.empty())
        {
            // A maker-wide 1 is used without being copied to the product's domain; a 7 becomes
            // Closed, and 0 is written to the product's domain. Passing false ends the recursion:
            // if the key is missing here too, the inner call stores the default.
            reader(PrefType(prefsDomain(""), this->getKey()), false);
            syncPrefs(prefsDomain(""));
            return;
        }

        value = this->getDefault();
        writeStored(PrefType(ownDomain, this->getKey()), this->toStored(value));
    };

    reader(record, true);
    registry.insert_or_assign(id, this);
    // Comes after the reader, so that any correction or default it wrote is included.
    syncPrefs(ownDomain);
}

template <typename T, typename Stored>
void KDJUserPrefs::Pref<T, Stored>::set(T newValue)
{
    value = newValue;
    const std::string ownDomain = prefsDomain(domainSuffix(scope));
    writeStored(PrefType(ownDomain, this->getKey()), this->toStored(newValue));
    // Must follow the write, since the outcome of storing is learnt only from the synchronisation.
    const std::string problem = syncPrefsTellingWhy(ownDomain);
    // The owner is null until init has run, and the callback may be unset.
    if (owner != nullptr && owner->storeProblem)
        owner->storeProblem(problem, problem.empty() ? std::string() : prefsFile(ownDomain));
}

template <typename T, typename Stored>
void KDJUserPrefs::Pref<T, Stored>::reload()
{
    PrefType record(prefsDomain(domainSuffix(scope)), this->getKey());
    const Stored stored = readStored<Stored>(record);
    value = record.found ? this->fromStored(stored) : this->getDefault();
}

// The template members are defined in this source file, so other files can link to set and reload
// only through these instantiations. A preference with a new pair of types needs its own line.
template class KDJUserPrefs::Pref<KDJUserPrefs::AlwaysOpenAdvPane, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::DarkMode, int>;
template class KDJUserPrefs::Pref<KDJLanguage::Language, std::string>;
template class KDJUserPrefs::Pref<KDJUserPrefs::Metering, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::DoubleClickKeyEntry, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::GPUAcceleration, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::Scrolling, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::Tooltips, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::Granularity, int>;
template class KDJUserPrefs::Pref<int, int>;
template class KDJUserPrefs::Pref<KDJUserPrefs::HoverMarkers, int>;

// Only the advanced pane and the window scale are kept per product; changing one of the others
// affects the maker's other products too.
KDJUserPrefs::KDJUserPrefs()
{
    alwaysOpenAdvPane.init(*this, PrefScope::perProduct, Prefs::AlwaysOpenAdvPane, registry);
    darkMode.init(*this, PrefScope::global, Prefs::DarkMode, registry);
    doubleClickKeyEntry.init(*this, PrefScope::global, Prefs::DoubleClickKeyEntry, registry);
    gpuAcceleration.init(*this, PrefScope::global, Prefs::GPUAcceleration, registry);
    language.init(*this, PrefScope::global, Prefs::Language, registry);
    metering.init(*this, PrefScope::global, Prefs::Metering, registry);
    scrolling.init(*this, PrefScope::global, Prefs::Scrolling, registry);
    tooltips.init(*this, PrefScope::global, Prefs::Tooltips, registry);
    uiScale.init(*this, PrefScope::perProduct, Prefs::UIScale, registry);
    hoverMarkers.init(*this, PrefScope::global, Prefs::HoverMarkers, registry);
    granularity.init(*this, PrefScope::global, Prefs::Granularity, registry);
}

std::string KDJUserPrefs::uiScaleName(int percent)
{
    const char* name = "Custom";
    switch (percent)
    {
        case 80: name = "Small"; break;
        case 100: name = "Standard"; break;
        case 120: name = "Large"; break;
        case 140: name = "Extra Large"; break;
        case 200: name = "XXL"; break;
        default: break;
    }

    // Single precision on purpose: 105 % shows as 1.0x, as it always has.
    const float x = static_cast<float>(percent) / 100.0f / 0.1f;
    // Rounds to the nearest tenth: 150 gives 15, then 15.49999997 truncated to 15, hence "Custom
    // (1.5x)". The added constant is just under a half, and copysign gives it the sign of x so
    // that negative values round the same way.
    const float factor = std::trunc(x + std::copysign(0.49999997f, x)) * 0.1f;

    char text[64];
    std::snprintf(text, sizeof(text), "%s (%.1fx)", name, static_cast<double>(factor));
    return text;
}

// The match is exact, including case. An unknown stored name gives NoLanguage, which init then
// writes back as "None".
KDJLanguage::Language KDJUserPrefs::languageFromName(const std::string& name)
{
    for (const auto known : knownLanguages)
    {
        const auto candidate = static_cast<KDJLanguage::Language>(known);
        if (KDJLanguage::languageName(candidate) == name)
            return candidate;
    }
    return KDJLanguage::NoLanguage;
}

} // namespace juce
