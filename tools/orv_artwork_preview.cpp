// Writes proof sheets of the drawing resource as PNG files, for people to review the artwork:
//   window-{light,dark}-{100,200}.png   the whole window, advanced pane open, without the controls
//   values-{light,dark}-{100,200}.png   every value and heads-up label in an outline of its value area
// Usage: orv_artwork_preview [output folder] [KDDrawing.json.gz] [0417_i18n.gz language]
//   (default: ./artwork-preview, the embedded one, English). With an overlay and a language code the sheets
//   show that language's labels and their names carry the code: window-fr-light-100.png.

#include "ArtworkPreview.h"

#include "KDDrawingJSON.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "artwork-preview";
    nlohmann::json document;
    if (argc > 2)
    {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        document = parseGzipJSON(bytes.data(), bytes.size());
    }
    else
    {
        document = *KDDrawingJSON().document();
    }
    std::string language = "en";
    if (argc > 4 && document.is_object())
    {
        std::ifstream in(argv[3], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto overlay = parseGzipJSON(bytes.data(), bytes.size());
        if (!overlay.is_object())
        {
            std::fprintf(stderr, "orv_artwork_preview: the overlay could not be read\n");
            return 1;
        }
        document.update(overlay, true);
        language = argv[4];
    }
    if (!document.is_object())
    {
        std::fprintf(stderr, "orv_artwork_preview: the drawing resource could not be read\n");
        return 1;
    }

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int failures = 0;
    for (int theme : {0, 1})
        for (int percent : {100, 200})
        {
            const orv::artwork::SheetOptions options {theme, float(percent) / 100.0f, true, language};
            const std::string suffix = (language == "en" ? "" : language + "-") + std::string(theme == 1 ? "dark" : "light")
                                     + "-" + std::to_string(percent) + ".png";
            for (const auto& [name, sheet] : {std::pair {"window-", orv::artwork::renderWindow(document, options)},
                                              std::pair {"values-", orv::artwork::renderValueLabels(document, options)}})
            {
                const auto file = folder / (name + suffix);
                if (!orv::artwork::writePng(*sheet.surface, file))
                {
                    std::fprintf(stderr, "orv_artwork_preview: could not write %s\n", file.c_str());
                    ++failures;
                }
                else
                {
                    std::printf("%s\n", file.c_str());
                }
            }
        }
    return failures == 0 ? 0 : 1;
}
