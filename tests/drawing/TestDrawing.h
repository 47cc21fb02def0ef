#pragma once

#include "gfx/Surface.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

// Small fixtures for the drawing tests.
namespace testdrawing
{
// An element: a rectangle path with the given "default" style (and optional extra keys).
nlohmann::json rectElement(float x, float y, float w, float h, nlohmann::json style, nlohmann::json extra = {});

// gzip of a text, as the generator writes it.
std::string gzip(const std::string& text);

// A file in a fresh temporary folder of the test run, holding the bytes.
std::filesystem::path writeTemp(const std::string& name, const std::string& bytes);

// Alpha and colour channels of a surface pixel (premultiplied).
inline std::uint8_t alpha(const gfx::Surface& s, int x, int y) { return std::uint8_t(s.pixel(x, y) >> 24); }
inline std::uint8_t red(const gfx::Surface& s, int x, int y) { return std::uint8_t(s.pixel(x, y) >> 16); }
inline std::uint8_t green(const gfx::Surface& s, int x, int y) { return std::uint8_t(s.pixel(x, y) >> 8); }
inline std::uint8_t blue(const gfx::Surface& s, int x, int y) { return std::uint8_t(s.pixel(x, y)); }
} // namespace testdrawing
