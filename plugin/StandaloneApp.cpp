// Built into the Standalone program only: the framework's Standalone application, with a settings file that several
// programs on one home share without undoing each other's changes (StandaloneSettings) in place of the framework's
// properties file. The window, the plug-in holder and everything they keep in the file are the framework's own.

#include "StandaloneSettings.h"
#include "StateText.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{
// Where the framework's own file lookup finds the home folder.
std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

bool isRestorableState(std::string_view state)
{
    return orv::plugin::isRestorableStateText(state);
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        settings = std::make_unique<orv::plugin::StandaloneSettings>(
            orv::plugin::StandaloneSettings::fileIn(homeFolder(), JucePlugin_Name), isRestorableState);
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings.get(), false);

        // What the program would write back if the user changed nothing, written as the framework writes it when
        // it quits: only what differs from these is the user's change.
        auto& holder = *window->pluginHolder;
        holder.savePluginState();
        holder.saveAudioDeviceState();
        settings->setValue("windowX", window->getX());
        settings->setValue("windowY", window->getY());
        settings->takeAsUnchanged();

        window->setVisible(true);
    }

    void shutdown() override
    {
        window = nullptr;
        settings->save();
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<orv::plugin::StandaloneSettings> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
