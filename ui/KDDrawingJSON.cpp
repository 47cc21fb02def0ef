#include "KDDrawingJSON.h"

#include "BinaryData.h"
#include "InstallPaths.h"
#include "KDProductConstants.h"
#include "NestingLimit.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace
{
juce::SpinLock jsonInstanceLock;
std::weak_ptr<KDDrawingJSON> liveJsonInstance;

std::mutex locatorMutex;
KDDrawingJSON::OverlayLocator overlayLocator;

// The whole file, or nothing when it is missing, unreadable or larger than the overlay may be.
std::optional<std::string> readOverlayFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxOverlayFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size())
        return std::nullopt;
    return bytes;
}
} // namespace

nlohmann::json parseGzipJSON(const void* data, std::size_t size)
{
    try
    {
        juce::MemoryBlock copy;
        if (size > 0)
            copy.append(data, size);
        juce::GZIPDecompressorInputStream gzip(new juce::MemoryInputStream(copy, false), true,
                                               juce::GZIPDecompressorInputStream::gzipFormat);
        juce::MemoryOutputStream text;
        char chunk[16384];
        for (;;)
        {
            const int n = gzip.read(chunk, static_cast<int>(sizeof(chunk)));
            if (n <= 0)
                break;
            if (text.getDataSize() + static_cast<std::size_t>(n) > maxDrawingTextBytes)
                return nullptr;
            text.write(chunk, static_cast<std::size_t>(n));
        }
        const auto* begin = static_cast<const char*>(text.getData());
        // A catch cannot stop a stack overflow, and the overlay merge copies a document one frame per level.
        if (!orv::nesting::jsonNestsWithin({begin, text.getDataSize()}))
            return nullptr;
        return nlohmann::json::parse(begin, begin + text.getDataSize(), nullptr, true, false);
    }
    catch (...)
    {
        return nullptr;
    }
}

std::shared_ptr<KDDrawingJSON> KDDrawingJSON::getInstance()
{
    const juce::SpinLock::ScopedLockType lock(jsonInstanceLock);
    if (auto live = liveJsonInstance.lock())
        return live;
    auto made = std::make_shared<KDDrawingJSON>();
    liveJsonInstance = made;
    return made;
}

void KDDrawingJSON::keepAlive(std::once_flag& once, std::unique_ptr<std::shared_ptr<KDDrawingJSON>>& keeper)
{
    std::call_once(once, [&keeper] { keeper = std::make_unique<std::shared_ptr<KDDrawingJSON>>(getInstance()); });
}

KDDrawingJSON::KDDrawingJSON()
    : current(std::make_shared<const nlohmann::json>(
          parseGzipJSON(BinaryData::KDDrawing_json_gz, static_cast<std::size_t>(BinaryData::KDDrawing_json_gzSize))))
{
}

KDDrawingJSON::KDDrawingJSON(nlohmann::json document)
    : current(std::make_shared<const nlohmann::json>(std::move(document)))
{
}

void KDDrawingJSON::mergeTranslationsOnce()
{
    // mergeTranslations never throws, so the flag is used up by the first call whatever it finds: a flag
    // whose call threw would run the merge again on every read.
    std::call_once(overlayOnce, [this] { mergeTranslations(); });
}

void KDDrawingJSON::mergeTranslations() noexcept
{
    try
    {
        const auto path = locateOverlay();
        if (!path || path->empty())
            return;
        const auto bytes = readOverlayFile(*path);
        if (!bytes)
            return;
        const auto before = document();
        auto overlay = parseGzipJSON(bytes->data(), bytes->size());
        // Only an object can add languages; anything else is not an overlay of ours.
        if (!overlay.is_object() || before == nullptr || !before->is_object())
            return;
        auto merged = std::make_shared<nlohmann::json>(*before);
        merged->update(overlay, true);
        publish(std::move(merged));
    }
    catch (...)
    {
        // An overlay we cannot use leaves the English document in place.
    }
}

void KDDrawingJSON::setOverlayLocator(OverlayLocator locator)
{
    const std::lock_guard lock(locatorMutex);
    overlayLocator = std::move(locator);
}

std::optional<std::filesystem::path> KDDrawingJSON::locateOverlay()
{
    OverlayLocator locator;
    {
        const std::lock_guard lock(locatorMutex);
        locator = overlayLocator;
    }
    return locator ? locator() : orv::resolveInstallPath(i18nFilePath);
}
