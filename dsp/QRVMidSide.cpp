/*
 * Turns left and right into half their sum and a scaled difference, and back again. encode and
 * decode each pick one of three paths: leave the buffer alone, convert in place, or convert into
 * work and blend by the enable easing. encodeDecode fuses the two for the in-place case and
 * otherwise calls them in turn.
 */
#include "dsp/QRVMidSide.h"

#include "vector/vQRV_simd.h"

#include <cstring>

QRVMidSide::QRVMidSide(const QRVAudioBase::Config& config)
    : scratch(static_cast<unsigned>(config.blockSize), true), enable(config), sideGain(config), work(2)
{
    enable.maxStep = static_cast<float>(10.0 / config.sampleRate);
    sideGain.maxStep = static_cast<float>(6.6667 / config.sampleRate);
    // The neutral gain is there from the first block, and so is whatever the owner sets before that block.
    sideGain.snapNext = true;
    // 0.5 is neutral because encode halves the sum itself but leaves the halving of the difference
    // to this gain. L = 1 and R = 0.5 give mid 0.75 and side 0.25, which decode turns back into 1
    // and 0.5.
    sideGain.setTarget(0.5f, 0.25f);
    work.allocate(static_cast<unsigned>(config.blockSize));
}

bool QRVMidSide::bypassed(const QRVAudioBuffer& buffer) const
{
    // A disabled stage keeps working while enable still ramps, so that the fade-out is heard to
    // its end.
    return buffer.numChannels != 2 || (!enabled && !enable.isRamping());
}

void QRVMidSide::blendInto(QRVAudioBuffer& buffer, unsigned n)
{
    enable.blendBipolar(scratch.data(), work[0], buffer[0], buffer[0], n);
    enable.blendBipolar(scratch.data(), work[1], buffer[1], buffer[1], n);
}

bool QRVMidSide::fullyOn(const QRVAudioBuffer& buffer) const
{
    // Right after enabled is set, current has not reached 1 yet, so the blending path runs until
    // the ramp has ended.
    return !bypassed(buffer) && !enable.isRamping() && enable.current == 1.0f;
}

void QRVMidSide::encode(QRVAudioBuffer& buffer, unsigned n)
{
    if (bypassed(buffer))
        return;
    if (fullyOn(buffer))
    {
        // The blend would copy the converted signal over the buffer: convert in place instead.
        vQRV_simd->vSub(buffer[0], buffer[1], work[1], n);
        // This overwrites left, so the difference had to be taken first.
        vQRV_simd->vAdd(buffer[0], buffer[1], buffer[0], n);
        vQRV_simd->vsMul(buffer[0], 0.5f, buffer[0], n);
        // A ramp needs a gain per sample and a resting gain one factor; the neutral 0.5 takes the
        // middle branch, and exactly 1 needs just a copy.
        if (sideGain.isRamping())
            vQRV_simd->vMul(sideGain.values.data(), work[1], buffer[1], n);
        else if (sideGain.output != 1.0f)
            vQRV_simd->vsMul(work[1], sideGain.output, buffer[1], n);
        else
            std::memcpy(buffer[1], work[1], std::size_t{n} * sizeof(float));
        return;
    }
    vQRV_simd->vAdd(buffer[0], buffer[1], work[0], n);
    vQRV_simd->vSub(buffer[0], buffer[1], work[1], n);
    vQRV_simd->vsMul(work[0], 0.5f, work[0], n);
    if (sideGain.isRamping())
        vQRV_simd->vMul(sideGain.values.data(), work[1], n);
    else if (sideGain.output != 1.0f)
        vQRV_simd->vsMul(work[1], sideGain.output, work[1], n);
    blendInto(buffer, n);
}

// No scaling here: encode has already put the factors into mid and side.
void QRVMidSide::decode(QRVAudioBuffer& buffer, unsigned n)
{
    if (bypassed(buffer))
        return;
    if (fullyOn(buffer))
    {
        vQRV_simd->vSub(buffer[0], buffer[1], work[1], n);
        vQRV_simd->vAdd(buffer[0], buffer[1], buffer[0], n);
        std::memcpy(buffer[1], work[1], std::size_t{n} * sizeof(float));
        return;
    }
    vQRV_simd->vAdd(buffer[0], buffer[1], work[0], n);
    vQRV_simd->vSub(buffer[0], buffer[1], work[1], n);
    blendInto(buffer, n);
}

void QRVMidSide::encodeDecode(QRVAudioBuffer& buffer, unsigned n)
{
    if (!fullyOn(buffer))
    {
        encode(buffer, n);
        decode(buffer, n);
        return;
    }
    // Per sample the same sums and products as the two passes, in their order.
    float* l = buffer[0];
    float* r = buffer[1];
    // sideOf is chosen once per block, which keeps the gain decision out of the sample loop.
    const auto pass = [&](auto sideOf) {
        for (unsigned k = 0; k < n; ++k)
        {
            // Both inputs are read before either is written. For l = 1 and r = 0.5, a side gain of
            // 0 leaves 0.75 in both channels and a gain of 1 gives 1.25 and 0.25.
            const float mid = (l[k] + r[k]) * 0.5f;
            const float side = sideOf(l[k] - r[k], k);
            l[k] = mid + side;
            r[k] = mid - side;
        }
    };
    if (sideGain.isRamping())
    {
        const float* g = sideGain.values.data();
        pass([g](float d, unsigned k) { return g[k] * d; });
    }
    else if (sideGain.output != 1.0f)
    {
        const float g = sideGain.output;
        pass([g](float d, unsigned) { return d * g; });
    }
    else
        pass([](float d, unsigned) { return d; });
}
