// A JACK client that plays a steady sine on two output ports, for measuring a host while a signal plays:
// orv_tone_client [client name] [frequency in Hz] [level in dBFS]. It runs until it is interrupted.
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <unistd.h>

namespace
{
// Plays one sine into both output ports until SIGINT or SIGTERM arrives. main fills a Tone on its
// stack and hands its address to JACK, whose callback then advances the phase from block to block.
// The signal handler only sets a flag, which main polls before closing the client.
struct Tone
{
    jack_port_t* ports[2] {};
    double phase = 0.0;
    double step = 0.0;
    float amplitude = 0.5f;
};

std::atomic<bool> stopRequested {false};

void onSignal(int)
{
    stopRequested.store(true);
}

int process(jack_nframes_t frames, void* arg)
{
    auto& tone = *static_cast<Tone*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(tone.ports[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(tone.ports[1], frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        left[i] = right[i] = tone.amplitude * static_cast<float>(std::sin(tone.phase));
        tone.phase += tone.step;
        // Wrapping keeps the phase small and so precise. One subtraction is enough while the step
        // is below a full turn, that is, for frequencies below the sample rate.
        if (tone.phase >= 2.0 * std::numbers::pi)
            tone.phase -= 2.0 * std::numbers::pi;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string name = argc > 1 ? argv[1] : "orv_tone";
    // atof returns 0 for text that is no number, which here gives 0 Hz and therefore silence.
    const double frequency = argc > 2 ? std::atof(argv[2]) : 1000.0;
    const double levelDb = argc > 3 ? std::atof(argv[3]) : -6.0;

    jack_status_t status {};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "orv_tone_client: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    Tone tone;
    tone.step = 2.0 * std::numbers::pi * frequency / static_cast<double>(jack_get_sample_rate(client));
    // Decibels to linear gain: -6 gives 10^-0.3, about 0.501.
    tone.amplitude = static_cast<float>(std::pow(10.0, levelDb / 20.0));
    tone.ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    tone.ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // Activation comes last because the callback may run from then on and needs both ports, the
    // step and the amplitude.
    if (tone.ports[0] == nullptr || tone.ports[1] == nullptr || jack_set_process_callback(client, process, &tone) != 0
        || jack_activate(client) != 0)
    {
        std::fprintf(stderr, "orv_tone_client: the client could not be set up\n");
        jack_client_close(client);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested.load())
        usleep(100000);
    // Closed while tone is still in scope, since the callback holds a pointer to it.
    jack_client_close(client);
    return 0;
}
