#include "Clipboard.h"
#include "PrefStore.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#ifdef ORV_TEST_WITH_DISPLAY
namespace uitest
{
void prepareXlibLikeAHost();
}
#endif

namespace editortest
{
// What the tests copied; the person's own clipboard is never read or written.
juce::String clipboard;
} // namespace editortest

namespace
{
// The framework's message manager with the test thread as its message thread; the preference store in a
// folder of its own, removed at the end; a clipboard of the tests' own.
class EditorEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
#ifdef ORV_TEST_WITH_DISPLAY
        uitest::prepareXlibLikeAHost();
#endif
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        std::string pattern = (std::filesystem::temp_directory_path() / "orv-editor-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        prefsFolder = pattern;
        orv::prefs::PrefStore::shared().setFolder(prefsFolder);

        orv::setClipboardAccess({[](const juce::String& text) { editortest::clipboard = text; },
                                 [] { return editortest::clipboard; }});
    }

    void TearDown() override
    {
        orv::setClipboardAccess({});
        juce.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefsFolder, ignored);
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::filesystem::path prefsFolder;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EditorEnvironment);
} // namespace
