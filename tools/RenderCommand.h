#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace orv::host
{
inline constexpr const char* noInputFileMessage = "There is no input file at ";
inline constexpr const char* unreadableInputMessage = "Could not read this input as a WAV file: ";
inline constexpr const char* shortInputMessage = "The input holds less audio than its header claims; rendering what it holds: ";
inline constexpr const char* inputRateMessage = "The input's sample rate lies outside 8000 to 768000 Hz: ";
inline constexpr const char* inputNotAFileMessage = "The input is not a regular file: ";
inline constexpr const char* unwritableOutputMessage = "Could not write ";
inline constexpr const char* tooLongMessage = "The length is too long to render: ";
inline constexpr const char* outOfMemoryMessage = "Out of memory: the input or the render is too long to hold";

// The render host's command line (the arguments after the program's name): renders and reports on out, or
// explains on err what it refused. Returns the exit status: 0 rendered, 1 failed, 2 a malformed command line.
int runRenderCommand(const juce::StringArray& arguments, const juce::File& defaultPlugin, std::ostream& out,
                     std::ostream& err);
} // namespace orv::host
