/*
 * Runs biquad cascades in place and brings in new coefficients without disturbing a block halfway.
 * A design is only stored as pending; the next processing call takes it up, either at once with
 * cleared state or by running the old and new cascades side by side under a fade. Settled filters
 * take faster paths that handle two or four channels together, and any filter with a change under
 * way falls back to its own process call.
 */
#include "dsp/QRVBiquad.h"

#include "dsp/QRVSilence.h"

#include <algorithm>
#include <cstring>

QRVBiquad::QRVBiquad(const Config& config, unsigned maxSections_, bool crossfadeChanges_)
    : QRVAudioBase(config),
      maxSections(maxSections_),
      crossfadeChanges(crossfadeChanges_),
      pendingCoefficients(5 * maxSections_, true),
      designCoefficients(6 * maxSections_, true),
      scratch(blockSize, true),
      active(maxSections_),
      incoming(maxSections_)
{
    // The pending change is raised from the start with a count of 0, so without a design the first
    // block takes up an empty cascade, which leaves the signal alone.
    clearPending();
    for (unsigned s = 0; s < maxSections; ++s)
    {
        designCoefficients[6 * s] = 1.0;
        designCoefficients[6 * s + 3] = 1.0;
    }
    if (crossfadeChanges)
    {
        childResetter = std::make_shared<QRVResetter>();
        fade = std::make_unique<QRVEasingFloat>(Config{config.blockSize, config.sampleRate, childResetter, 1});
        fade->range = 1.0f;
        // 6.6666667 is 1 / 0.15: at 48000 Hz the step is about 0.000139, and 7200 such steps lead
        // from 0 to 1.
        fade->maxStep = static_cast<float>(6.6666667 / sampleRate);
        fade->snapNext = true;
    }
}

QRVBiquad::~QRVBiquad() = default;

void QRVBiquad::clearPending()
{
    pendingCoefficients.fill(0.0);
    // A leading coefficient of 1 with the other four at 0 gives output equal to input.
    for (unsigned s = 0; s < maxSections; ++s)
        pendingCoefficients[5 * s] = 1.0;
}

void QRVBiquad::reset()
{
    active.clear();
    if (crossfadeChanges)
    {
        incoming.clear();
        // Until a settled block lowers this again, quiet() answers false.
        fade->snapNext = true;
    }
    QRVAudioBase::reset();
}

void QRVBiquad::takePending()
{
    // Reached only when changes are not crossfaded. The old state belongs to the old coefficients,
    // so it is dropped before the new ones go in.
    reset();
    active.setCoefficients(pendingCount, pendingCoefficients.data());
    pendingChange = false;
}

bool QRVBiquad::quiet() const
{
    if (pendingChange || (crossfadeChanges && (fade->isRamping() || fade->snapNext)))
        return false;
    // The states of sections beyond the active ones are zeroed whenever the count changes.
    float states[2 * 16];
    const unsigned count = active.getDelayLength();
    // The local array holds 32 values; a cascade with more state is reported as not quiet rather
    // than overrunning it.
    if (count > 2 * 16)
        return false;
    if (count > 0)
        active.getDelays(states);
    return qrvAllBitsZero(states, count);
}

bool QRVBiquadM::quiet() const
{
    for (const auto& f : filters)
        if (!f->quiet())
            return false;
    return true;
}

void QRVBiquad::processPair(QRVBiquad& a, float* xa, QRVBiquad& b, float* xb, unsigned n)
{
    // Settling here and again inside process is harmless: a change taken by the first call is no
    // longer pending at the second.
    if (a.settle() && b.settle())
    {
        vQRV_biquad::Biquad<float>::processPair(a.active, xa, b.active, xb, n);
        return;
    }
    a.process(xa, n);
    b.process(xb, n);
}

void QRVBiquad::process(float* x, unsigned n)
{
    // Without crossfading settle() is always true, so the code below can rely on the fade object
    // existing.
    if (settle())
    {
        if (active.getNumSections() > 0)
            active.process(x, n);
        return;
    }

    // A new change starts only between fades. One that arrives during a fade stays pending until
    // the first block after it, and of several such designs only the last is heard.
    if (!fade->isRamping())
    {
        incoming.setCoefficients(pendingCount, pendingCoefficients.data());
        incoming.clear();
        fade->forceValue(0.0f);
        fade->setTarget(1.0f, 0.25f);
        pendingChange = false;
    }

    float* s = scratch.data();
    // The active cascade overwrites x, so the incoming one needs its own copy of the input first.
    std::memcpy(s, x, n * sizeof(float));
    if (active.getNumSections() > 0)
        active.process(x, n);
    if (incoming.getNumSections() > 0)
        incoming.process(s, n);
    fade->render(n);
    const float* v = fade->values.data();
    if (fade->isRamping())
    {
        // The weights sum to 1: at v = 0.25 the output is a quarter of the new filter and three
        // quarters of the old.
        for (unsigned k = 0; k < n; ++k)
            x[k] = s[k] * v[k] + x[k] * (1.0f - v[k]);
    }
    else
    {
        // With no ramp left, the first value stands for the whole block: 1 takes the new output, 0
        // keeps the old one.
        const float rest = v[0];
        if (rest == 1.0f)
            std::memcpy(x, s, n * sizeof(float));
        else if (rest != 0.0f)
            for (unsigned k = 0; k < n; ++k)
                x[k] = x[k] + rest * (s[k] - x[k]);
    }

    // The incoming cascade takes over, so the next block can settle on it alone unless another
    // change is waiting.
    if (!fade->isRamping())
        active = incoming;
}

QRVBiquadM::QRVBiquadM(const Config& config, unsigned maxSections, bool crossfadeChanges)
    : QRVAudioBaseM(config)
{
    filters.reserve(numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        // All channels share one child resetter, created only when there is a channel to use it.
        if (c == 0)
            childResetter = std::make_shared<QRVResetter>();
        filters.push_back(std::make_unique<QRVBiquad>(
            Config{config.blockSize, config.sampleRate, childResetter, 1}, maxSections, crossfadeChanges));
    }
}

QRVBiquadM::~QRVBiquadM() = default;

void QRVBiquadM::processTwo(QRVBiquadM& a, float* const* xa, QRVBiquadM& b, float* const* xb, unsigned n)
{
    // Each side must supply two channel pointers. If any of the four filters is not settled, or
    // the kernel declines, both sides run separately below.
    if (a.filters.size() >= 2 && b.filters.size() >= 2 && a.filters[0]->settle() && a.filters[1]->settle() &&
        b.filters[0]->settle() && b.filters[1]->settle())
    {
        vQRV_biquad::Biquad<float>* cascades[4] = {&a.filters[0]->active, &a.filters[1]->active,
                                                   &b.filters[0]->active, &b.filters[1]->active};
        float* x[4] = {xa[0], xa[1], xb[0], xb[1]};
        if (vQRV_biquad::Biquad<float>::processFour(cascades, x, n))
            return;
    }
    a.process(xa, 2, n);
    b.process(xb, 2, n);
}

void QRVBiquadM::process(float* const* channels, unsigned count, unsigned n)
{
    // Channels beyond the number of filters are left unfiltered. With three channels, 0 and 1 run
    // as a pair and 2 runs alone.
    count = std::min(count, static_cast<unsigned>(filters.size()));
    unsigned c = 0;
    for (; c + 1 < count; c += 2)
        QRVBiquad::processPair(*filters[c], channels[c], *filters[c + 1], channels[c + 1], n);
    if (c < count)
        filters[c]->process(channels[c], n);
}

void QRVBiquadM::design(QRVFilterType type, bool invert, double frequency, double gainDb, double q, double order)
{
    if (filters.empty())
        return;
    QRVBiquad& first = *filters[0];
    // A design larger than the cascade would write past the design area: it is refused and the filter keeps
    // what it has.
    if (designFilterSections(type, order) > first.maxSections)
        return;
    // Clearing first leaves the sections past the new count as pass-through instead of remnants of
    // a longer design.
    first.clearPending();
    first.pendingCount = 0;
    first.pendingChange = true;

    double* area = first.designCoefficients.data();
    const unsigned S = designFilter(&area, type, invert, static_cast<float>(first.sampleRate), frequency, gainDb, q,
                                    order);
    for (unsigned s = 0; s < S; ++s)
    {
        const double* d = area + 6 * s;
        double* p = first.pendingCoefficients.data() + 5 * s;
        // Dividing by d[3] lets the cascade drop that value: 2, 0, 0, 4, 1, 0 becomes 0.5, 0, 0,
        // 0.25, 0.
        p[0] = d[0] / d[3];
        p[1] = d[1] / d[3];
        p[2] = d[2] / d[3];
        p[3] = d[4] / d[3];
        p[4] = d[5] / d[3];
    }
    first.pendingCount = S;
    // Even a design equal to the current one counts as a change and brings a restart or a fade, so
    // call this only when a setting moves.
    first.pendingChange = true;

    for (unsigned c = 1; c < numChannels; ++c)
    {
        QRVBiquad& other = *filters[c];
        other.clearPending();
        other.pendingCount = first.pendingCount;
        std::copy(first.pendingCoefficients.data(), first.pendingCoefficients.data() + 5 * S,
                  other.pendingCoefficients.data());
        other.pendingChange = true;
    }
}
