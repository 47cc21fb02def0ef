// Renders a sound through a built plug-in, offline, and reports how much faster than real time it ran.
//
//   orv-render [--plugin PATH] [--in FILE.wav] [--out FILE.wav] [--rate HZ] [--block N] [--seconds S]
//              [--param ID=NORMALISED]... [--automate ID=NORMALISED@SECONDS]... [--vary-blocks]
//
// A parameter ID is the one the VST3 shows (the index, "0" to "33") for either format.

#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main(int argc, char* argv[])
{
    // A file-size limit (ulimit -f) reached while writing is a failed write, to be reported with the file
    // cleaned away, not a signal that ends the program with a file half made.
    std::signal(SIGXFSZ, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI juce;

#ifdef ORV_DEFAULT_PLUGIN
    const juce::File defaultPlugin(ORV_DEFAULT_PLUGIN);
#else
    const juce::File defaultPlugin;
#endif
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String(juce::CharPointer_UTF8(argv[i])));
    return orv::host::runRenderCommand(arguments, defaultPlugin, std::cout, std::cerr);
}
