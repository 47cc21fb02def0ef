#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The decompressed text of a gzip JSON resource: at most this many bytes. Anything larger is not ours and
// reads as nothing, so a corrupt or hostile overlay cannot make the editor allocate without bound.
inline constexpr std::size_t maxDrawingTextBytes = 8u << 20;
// The translation overlay file is read only up to this size.
inline constexpr std::size_t maxOverlayFileBytes = 4u << 20;

// Decompresses gzip bytes and parses them as JSON. Anything that is not gzip, not JSON, or larger than
// maxDrawingTextBytes once decompressed gives a null value; nothing throws.
nlohmann::json parseGzipJSON(const void* data, std::size_t size);

// The process-wide parsed drawing document. Readers take an immutable snapshot; the translation overlay is
// merged into a copy that replaces the document, at most once per instance.
class KDDrawingJSON
{
public:
    using Document = std::shared_ptr<const nlohmann::json>;
    // Where the translation overlay lies, if it is installed.
    using OverlayLocator = std::function<std::optional<std::filesystem::path>()>;

    // The live instance, or a new one (parsing the embedded resource) when no owner holds one.
    static std::shared_ptr<KDDrawingJSON> getInstance();

    // Fills a processor's holder once, so that the parsed document and its merged translations live as long
    // as the processor.
    static void keepAlive(std::once_flag& once, std::unique_ptr<std::shared_ptr<KDDrawingJSON>>& keeper);

    // Parses the embedded resource.
    KDDrawingJSON();
    // Starts from a given document (tests, tools).
    explicit KDDrawingJSON(nlohmann::json document);

    KDDrawingJSON(const KDDrawingJSON&) = delete;
    KDDrawingJSON& operator=(const KDDrawingJSON&) = delete;

    Document document() const { return std::atomic_load(&current); }
    void publish(Document next) { std::atomic_store(&current, std::move(next)); }

    // Readers call this before reading a language other than English.
    void mergeTranslationsOnce();
    // Merges the installed overlay into a copy of the document and publishes it. An overlay that is missing,
    // unreadable, too large or not a JSON object leaves the document as it is. Never throws.
    void mergeTranslations() noexcept;

    // The overlay's place: by default the installed overlay file, resolved for this platform. Tests replace
    // it to see when the overlay is looked for.
    static void setOverlayLocator(OverlayLocator locator);
    static std::optional<std::filesystem::path> locateOverlay();

private:
    std::once_flag overlayOnce;
    Document current;
};
