#pragma once

// The editor over a processor of its own, with the preferences a case asks for written first: the editor
// reads them when it is built.

#include "KDJAudioProcessor.h"
#include "KDJAudioProcessorEditor.h"
#include "KDJUserPrefs.h"

#include <functional>
#include <memory>

namespace editortest
{
struct Preferences
{
    int uiScale = 100;
    int darkMode = 0;
    int alwaysOpenAdvancedPane = 0;
    int scrolling = 1;
    int keyEntry = 0;
    int language = 12;
    int gpuAcceleration = 1;
};

inline void writePreferences(const Preferences& p)
{
    juce::KDJUserPrefs prefs;
    prefs.uiScale.set(p.uiScale);
    prefs.darkMode.set(static_cast<juce::KDJUserPrefs::DarkMode>(p.darkMode));
    prefs.alwaysOpenAdvPane.set(static_cast<juce::KDJUserPrefs::AlwaysOpenAdvPane>(p.alwaysOpenAdvancedPane));
    prefs.scrolling.set(static_cast<juce::KDJUserPrefs::Scrolling>(p.scrolling));
    prefs.doubleClickKeyEntry.set(static_cast<juce::KDJUserPrefs::DoubleClickKeyEntry>(p.keyEntry));
    prefs.language.set(static_cast<KDJLanguage::Language>(p.language));
    prefs.gpuAcceleration.set(static_cast<juce::KDJUserPrefs::GPUAcceleration>(p.gpuAcceleration));
}

// A processor and its editor; the editor goes first.
struct EditorUnderTest
{
    explicit EditorUnderTest(const Preferences& preferences = {},
                             const std::function<void(KDJAudioProcessor&)>& beforeEditor = {})
    {
        writePreferences(preferences);
        processor = std::make_unique<KDJAudioProcessor>();
        if (beforeEditor)
            beforeEditor(*processor);
        editor = std::make_unique<KDJAudioProcessorEditor>(*processor);
    }

    ~EditorUnderTest()
    {
        editor.reset();
        processor.reset();
    }

    std::unique_ptr<KDJAudioProcessor> processor;
    std::unique_ptr<KDJAudioProcessorEditor> editor;
};
} // namespace editortest
