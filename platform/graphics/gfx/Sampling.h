#pragma once

namespace gfx {

enum class Sampling { nearest, bilinear };

} // namespace gfx
