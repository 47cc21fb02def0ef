#pragma once

// Whether an OpenGL version text (GL_VERSION: "4.5 (Core Profile) Mesa 22.3.6") names at least
// major.minor. The text must begin with the version's digits; a missing or unreadable text is no version.
// Major and minor are compared as numbers, so 3.10 is later than 3.2.
bool glVersionAtLeast(const char* text, int major, int minor);
