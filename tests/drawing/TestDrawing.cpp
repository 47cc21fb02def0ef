/*
 * Builds inputs for the drawing tests: a JSON rectangle, gzip bytes and a file on disk. A test can
 * chain them by passing the dumped JSON through gzip() to writeTemp(). The only shared state is
 * the temporary folder, created on the first writeTemp() call.
 */
#include "TestDrawing.h"

#include <juce_core/juce_core.h>

#include <fstream>

namespace testdrawing
{
nlohmann::json rectElement(float x, float y, float w, float h, nlohmann::json style, nlohmann::json extra)
{
    nlohmann::json e = {{"default", std::move(style)},
                        {"sk_pts", {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}},
                        {"sk_verbs", {0, 1, 1, 1, 5}},
                        {"bounds", {x, y, w, h}}};
    // Keys in extra replace those of the same name set above; the default null is skipped.
    if (extra.is_object())
        e.update(extra);
    return e;
}

std::string gzip(const std::string& text)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope destroys the compressor, which writes its remaining output, before out
        // is read.
        juce::GZIPCompressorOutputStream zip(out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zip.write(text.data(), text.size());
    }
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::filesystem::path writeTemp(const std::string& name, const std::string& bytes)
{
    // The process id keeps test programs running at the same time apart.
    static const auto folder = [] {
        auto f = std::filesystem::temp_directory_path() / ("orv-drawing-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}
} // namespace testdrawing
