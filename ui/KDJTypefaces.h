#pragma once

#include "KDJFontType.h"

#include "gfx/Face.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The editor's fourteen faces: one process-wide face per font type, made on first use and kept until the
// process ends. The text faces are static instances of Inter (the nearest in weight, the italic one for a
// backward slant); the symbol and number faces are embedded in the plug-in.
using KDJTypeface = std::shared_ptr<const gfx::Face>;

inline constexpr int numFontTypes = 14;

// The names under which paragraphs find the faces, indexed by font type.
inline constexpr std::array<const char*, numFontTypes> fontFamilyNames {
    "KDJTextRegular",     "KDJTextItalic",    "KDJTextBold",         "KDJSymbols",         "KDJNumbers",
    "KDJNumbersNarrow",   "KDJPluginSymbols", "KDJTextBoldNarrow",   "KDJTextBoldNumbers", "KDJTextNarrowest",
    "KDJTextTableNumbers", "KDJSwissNumbers", "KDJCustomEmbed",      "KDJTextVariable"
};

// What a text of a family no face answers to is drawn in.
inline constexpr const char* fallbackFontFamily = "sans-serif";

// Any value outside 0 to 13 stands for type 0.
constexpr unsigned normalisedFontType(unsigned fontType)
{
    return fontType < unsigned(numFontTypes) ? fontType : 0u;
}

const std::string& getFontFamilyName(unsigned fontType);

// The cached face of the type; null when its file is missing or unreadable (text then falls back to the
// system's faces). Thread-safe.
KDJTypeface getTypeface(unsigned fontType);

// The weight (CSS scale) the type's text is meant to have, also where its face is missing.
int fontTypeWeight(unsigned fontType);

// The text face nearest to these axis values, with the values applied to the axes it has.
KDJTypeface makeVariableTypeface(float weight, float width, float slant);

// A face from a copy of the bytes; null when they hold no font.
KDJTypeface makeTypefaceFromData(const void* data, std::size_t size);

// The face with the axis values it has axes for; the same face when it has none of them, so faces without
// axes keep sharing their glyph caches.
KDJTypeface applyVariationAxes(const KDJTypeface& face, std::span<const gfx::VariationAxis> axes);

// The static text instance that CSS font matching picks for a weight (550 gives SemiBold), italic for a
// negative slant: a file name such as "Inter-SemiBoldItalic.otf".
std::string textInstanceFileName(float weight, float slant);

// Where the text instances are looked for, in order: the plug-in bundle's own copies, then the system's.
std::vector<std::filesystem::path> textFaceFolders();

// The file from the first folder that has it; null when none has it or it holds no font. Each file is read
// once per process.
KDJTypeface loadTextInstance(const std::string& fileName, std::span<const std::filesystem::path> folders);

// The file the face of a text type (0 to 2 and 7 to 11, and 13) is loaded from; empty for the embedded types
// and where no folder has it. For the framework's own widgets, which draw with faces of their own.
std::filesystem::path textFaceFile(unsigned fontType);
