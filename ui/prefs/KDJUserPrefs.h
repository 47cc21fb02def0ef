#pragma once

#include "KDJLanguage.h" // from the product tables

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace juce
{

// The user preferences of one plug-in window. Built at the start of the editor's construction: every
// preference is read from the store, corrected or defaulted (and the correction written back) and entered in
// the registry. Values change through set(), which stores at once, and reload(), which reads the store again;
// nothing is announced, and other open windows see the change when they are next built or reload it.
class KDJUserPrefs
{
public:
    enum class Prefs : int
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10,
    };

    enum class PrefScope : std::int32_t
    {
        global = 0,     // the domain all of the maker's products share
        perProduct = 1, // this product's own domain
    };

    enum class AlwaysOpenAdvPane : std::uint8_t { Closed = 0, Open = 1 };
    enum class Metering : std::uint8_t { Disabled = 0, Enabled = 1 };
    enum class Scrolling : std::uint8_t { Disabled = 0, Enabled = 1 };
    enum class Tooltips : std::uint8_t { Disabled = 0, Enabled = 1 };
    enum class HoverMarkers : std::uint8_t { Disabled = 0, Enabled = 1 };
    enum class DarkMode : int { Off = 0, On = 1, Auto = 2 };
    enum class DoubleClickKeyEntry : int { SingleClick = 0, DoubleClick = 1 };
    enum class GPUAcceleration : int { Reduced = 0, Enabled = 1 };
    enum class Granularity : int { Standard = 0, Coarse = 1 };

    class PrefBase
    {
    public:
        virtual ~PrefBase() {}
        virtual std::string getKey() const = 0;
        virtual std::string getTitle() const = 0;
        virtual std::string getCurrentValueName() const = 0;
        virtual std::string getValueName(int value) const = 0;
    };

    using Registry = std::map<Prefs, PrefBase*>;

    template <typename T, typename Stored>
    class Pref : public PrefBase
    {
    public:
        PrefScope scope = PrefScope::global;
        T value {};

        std::string getCurrentValueName() const override { return this->getValueName(static_cast<int>(value)); }

        virtual T getDefault() const = 0;
        virtual T fromStored(const Stored& stored) const = 0;
        virtual Stored toStored(T v) const = 0;

        // Stores whatever it is given, unchecked; the next construction normalises it. The owner's
        // storeProblem hears how the store went.
        void set(T newValue);

        // Reads the preference's own domain again, as another window or program may have changed it since,
        // and takes the value as construction would; writes nothing, not even a correction.
        void reload();

    private:
        friend class KDJUserPrefs;
        void init(KDJUserPrefs& newOwner, PrefScope newScope, Prefs id, Registry& registry);
        KDJUserPrefs* owner = nullptr;
    };

    template <typename T, typename Stored>
    class AlwaysOpenAdvPanePref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "AlwaysOpenAdvPane"; }
        std::string getTitle() const override { return "Advanced Pane"; }
        std::string getValueName(int v) const override
        {
            return v != 0 ? "Open in New Instances" : "Closed in New Instances";
        }
        T getDefault() const override { return T::Closed; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class DarkModePref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "DarkMode"; }
        std::string getTitle() const override { return "Dark Mode"; }
        std::string getValueName(int v) const override { return v == 0 ? "Off" : v == 2 ? "Auto" : "On"; }
        T getDefault() const override { return T::Auto; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 2, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class MeteringPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "Metering"; }
        std::string getTitle() const override { return "Enable Metering"; }
        std::string getValueName(int v) const override { return v != 0 ? "Enabled" : "Disabled"; }
        T getDefault() const override { return T::Enabled; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class DoubleClickKeyEntryPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "DoubleClickKeyEntry"; }
        std::string getTitle() const override { return "Keyboard Focus"; }
        std::string getValueName(int v) const override { return v == 1 ? "Double-Click" : "Single-Click"; }
        T getDefault() const override { return T::SingleClick; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class ScrollingPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "Scrolling"; }
        std::string getTitle() const override { return "Enable Scroll Input"; }
        std::string getValueName(int v) const override { return v != 0 ? "Enabled" : "Disabled"; }
        T getDefault() const override { return T::Enabled; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class TooltipsPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "Tooltips"; }
        std::string getTitle() const override { return "Enable Tooltips"; }
        std::string getValueName(int v) const override { return v != 0 ? "Enabled" : "Disabled"; }
        T getDefault() const override { return T::Enabled; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    // The window scale in percent, brought inside the smallest and largest window the editor offers (its
    // size steps). The window's own width limits are far wider: a stored 100000 opened a window 2000 units
    // wide that held more than twice the memory and most of a core. Custom scales between the steps stay.
    static constexpr int minimumUIScale = 80;
    static constexpr int maximumUIScale = 200;

    template <typename T, typename Stored>
    class UIScalePref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "UIScale"; }
        std::string getTitle() const override { return "Window Size"; }
        std::string getValueName(int v) const override { return uiScaleName(v); }
        T getDefault() const override { return 100; }
        T fromStored(const Stored& s) const override { return std::clamp(s, minimumUIScale, maximumUIScale); }
        Stored toStored(T v) const override { return v; }
    };

    // Stored by name, so that a stored value keeps its meaning whatever the numbering.
    template <typename T, typename Stored>
    class LanguagePref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "Language"; }
        std::string getTitle() const override { return getKey(); }
        std::string getValueName(int v) const override
        {
            return std::string(KDJLanguage::languageName(static_cast<KDJLanguage::Language>(v)));
        }
        T getDefault() const override { return KDJLanguage::NoLanguage; }
        T fromStored(const Stored& s) const override { return languageFromName(s); }
        Stored toStored(T v) const override { return std::string(KDJLanguage::languageName(v)); }
    };

    template <typename T, typename Stored>
    class HoverMarkersPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "HoverMarkers"; }
        std::string getTitle() const override { return "Enable Hover Markers"; }
        std::string getValueName(int v) const override { return v != 0 ? "Enabled" : "Disabled"; }
        T getDefault() const override { return T::Enabled; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class GranularityPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "Granularity"; }
        std::string getTitle() const override { return "Control Granularity"; }
        std::string getValueName(int v) const override { return v == 1 ? "Coarse" : "Standard"; }
        T getDefault() const override { return T::Standard; }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    template <typename T, typename Stored>
    class GPUAccelerationPref final : public Pref<T, Stored>
    {
    public:
        std::string getKey() const override { return "GPUAcceleration"; }
        std::string getTitle() const override { return "GPU Acceleration"; }
        std::string getValueName(int v) const override { return v == 1 ? "Enabled" : "Reduced"; }
        T getDefault() const override
        {
            static const T processDefault = T::Enabled;
            return processDefault;
        }
        T fromStored(const Stored& s) const override { return acceptUpTo(s, 1, getDefault()); }
        Stored toStored(T v) const override { return static_cast<Stored>(v); }
    };

    KDJUserPrefs();

    // The registry points into this object.
    KDJUserPrefs(const KDJUserPrefs&) = delete;
    KDJUserPrefs& operator=(const KDJUserPrefs&) = delete;

    AlwaysOpenAdvPanePref<AlwaysOpenAdvPane, int> alwaysOpenAdvPane;
    DarkModePref<DarkMode, int> darkMode;
    LanguagePref<KDJLanguage::Language, std::string> language;
    MeteringPref<Metering, int> metering;
    DoubleClickKeyEntryPref<DoubleClickKeyEntry, int> doubleClickKeyEntry;
    GPUAccelerationPref<GPUAcceleration, int> gpuAcceleration;
    ScrollingPref<Scrolling, int> scrolling;
    TooltipsPref<Tooltips, int> tooltips;
    GranularityPref<Granularity, int> granularity;
    UIScalePref<int, int> uiScale;
    HoverMarkersPref<HoverMarkers, int> hoverMarkers;

    Registry registry;

    // Told after every set(): why the value could not be stored, as a person is told it, and the file it could not
    // be stored in; two empty texts when it was stored. The value holds in the window either way. Corrections made
    // while the preferences are read are not reported: nobody changed anything.
    std::function<void(const std::string& problem, const std::string& file)> storeProblem;

private:
    // Stored values are compared as unsigned, so a negative one is out of range too.
    template <typename T>
    static T acceptUpTo(int stored, unsigned highest, T fallback)
    {
        return static_cast<unsigned>(stored) <= highest ? static_cast<T>(stored) : fallback;
    }

    static std::string uiScaleName(int percent);
    static KDJLanguage::Language languageFromName(const std::string& name);
};

} // namespace juce
