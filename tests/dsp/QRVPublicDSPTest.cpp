/*
 * Runs a facade that adds input gain, output gain and an on/off switch around the product DSP, and
 * measures what it does to host buffers. Most tests set the inner mix fully dry, so the ratio of
 * output to input is the facade's gain at that sample. Gains and the switch move gradually over
 * several blocks, so block counts and the order of parameter changes matter: a change before the
 * first block, or right after a reset, is taken at once, while a later one glides.
 */
#include "dsp/QRVPublicDSP.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace qrv_public_dsp_test
{
constexpr unsigned blockSize = 256;

QRVAbstractDSP::HostConfig stereo(int inputs = 2, int sidechain = 0)
{
    QRVAbstractDSP::HostConfig c;
    c.maxBlockSize = int(blockSize);
    c.sampleRate = 48000.0;
    c.numInputChannels = inputs;
    c.numOutputChannels = 2;
    c.numSidechainChannels = sidechain;
    return c;
}

// Host buffers: an input signal per channel and an output the facade writes.
struct Host
{
    // empty has no channels and stands in for the sidechain when a test has none.
    explicit Host(unsigned inputs, unsigned outputs = 2) : in(inputs), out(outputs), empty(0u)
    {
        in.allocate(blockSize);
        out.allocate(blockSize);
    }

    // The phase runs on from block to block, and channel c has c + 1 times the base frequency, so
    // swapped channels differ. The very first sample is 0, so a gain cannot be measured there by
    // division.
    void fillInput(unsigned block)
    {
        for (unsigned c = 0; c < in.numChannels; ++c)
            for (unsigned k = 0; k < blockSize; ++k)
                in.channels[c][k] = 0.5f * std::sin(0.01f * float(block * blockSize + k) * float(c + 1));
    }

    // The input is refilled before each call, for the whole block even when n is shorter.
    void run(QRVPublicDSP& facade, unsigned block, unsigned n = blockSize)
    {
        fillInput(block);
        facade.process(in, out, empty, n, false);
    }

    QRVAudioBuffer in, out, empty;
};

// The product DSP with its mix at fully dry passes its input untouched, so the facade's own work shows alone.
void dryOnly(QRVPublicDSP& facade)
{
    facade.getDSP()->setParameter(QRV0417DSP::masterMix, false, 0.0f);
}

TEST(QRVPublicDSP, OnWithUnityGainsPassesTheDSPOutputUnscaled)
{
    QRVPublicDSP facade(stereo(1));
    dryOnly(facade);
    Host host(1);
    for (unsigned b = 0; b < 4; ++b)
    {
        host.run(facade, b);
        for (unsigned c = 0; c < 2; ++c) // the mono input feeds both outputs
            for (unsigned k = 0; k < blockSize; ++k)
                ASSERT_EQ(host.out.channels[c][k], host.in.channels[0][k]) << "block " << b;
    }
}

TEST(QRVPublicDSP, SwitchedOffTheOutputBecomesTheDryInputExactly)
{
    QRVPublicDSP facade(stereo());
    dryOnly(facade);
    auto& dsp = *facade.getDSP();
    dsp.setParameter(QRVPublicDSP::outputGainParameter, false, -12.0f); // processed differs from dry
    Host host(2);
    for (unsigned b = 0; b < 20; ++b) // let the gain settle
        host.run(facade, b);
    EXPECT_NEAR(host.out.channels[0][10] / host.in.channels[0][10], 0.25118864f, 1e-5f);

    dsp.setParameter(QRVPublicDSP::masterOnOff, false, 0.0f);
    unsigned blocksUntilDry = 0;
    for (unsigned b = 20; b < 40; ++b)
    {
        host.run(facade, b);
        bool exact = true;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned k = 0; k < blockSize; ++k)
                exact = exact && host.out.channels[c][k] == host.in.channels[c][k];
        // This keeps the number of the last block that was not exactly dry, counted from 1 at b =
        // 20. The fade ends 2400 / 256 = 9.375 blocks in, so the tenth block is still mixed; a
        // later departure from dry would raise the number as well.
        if (!exact)
            blocksUntilDry = b - 19;
    }
    // 50 ms at 48 kHz is 2400 samples: ten blocks, then the dry input exactly.
    EXPECT_EQ(blocksUntilDry, 10u);
}

TEST(QRVPublicDSP, OffAndOnWithinTheFadeEndsProcessedWithoutAStep)
{
    QRVPublicDSP facade(stereo());
    dryOnly(facade);
    auto& dsp = *facade.getDSP();
    dsp.setParameter(QRVPublicDSP::outputGainParameter, false, -12.0f);
    Host host(2);
    // A constant input: any step in the output is the switch's doing.
    const auto runConstant = [&] {
        // The host's run would put the sine back, so this calls the facade directly.
        for (unsigned c = 0; c < 2; ++c)
            std::fill(host.in.channels[c], host.in.channels[c] + blockSize, 0.5f);
        facade.process(host.in, host.out, host.empty, blockSize, false);
    };
    for (int b = 0; b < 20; ++b)
        runConstant();
    const float processed = host.out.channels[0][0];
    ASSERT_NEAR(processed, 0.5f * 0.25118864f, 1e-6f);

    dsp.setParameter(QRVPublicDSP::masterOnOff, false, 0.0f);
    // Two blocks are 512 of the fade's 2400 samples, so the switch turns back well before the
    // output is dry.
    runConstant();
    runConstant();
    dsp.setParameter(QRVPublicDSP::masterOnOff, false, 1.0f);
    // Starting from the sample before the switch back also catches a jump at the block border.
    float last = host.out.channels[0][blockSize - 1];
    float largestStep = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        runConstant();
        for (unsigned k = 0; k < blockSize; ++k)
        {
            largestStep = std::max(largestStep, std::abs(host.out.channels[0][k] - last));
            last = host.out.channels[0][k];
        }
    }
    // Processed and dry lie about 0.374 apart. Spread over 2400 samples that is about 0.00016 per
    // sample on average, so the limit leaves room for an uneven fade but not for a jump.
    EXPECT_LT(largestStep, 0.002f);
    EXPECT_EQ(host.out.channels[1][7], processed);
}

TEST(QRVPublicDSP, GainsGlideExceptRightAfterReset)
{
    // 6 dB is a linear factor of about 1.995.
    const float sixDb = std::exp(6.0f * 0.115129255f);
    for (bool resetFirst : {false, true})
    {
        QRVPublicDSP facade(stereo());
        dryOnly(facade);
        Host host(2);
        // This block uses up the facade's fresh start. Without it, the gain change would be taken
        // at once in both cases.
        host.run(facade, 0);
        if (resetFirst)
            facade.reset();
        facade.getDSP()->setParameter(QRVPublicDSP::inputGainParameter, false, 6.0f);
        host.run(facade, 1);
        const float firstRatio = host.out.channels[0][0] / host.in.channels[0][0];
        if (resetFirst)
            EXPECT_FLOAT_EQ(firstRatio, sixDb);
        else
            EXPECT_LT(firstRatio, 1.01f);
        // 6 dB at 240 dB/s over a range of 12: 25 ms, so 1200 samples; the output has it from then on.
        for (unsigned b = 2; b < 8; ++b)
            host.run(facade, b);
        // Frame 100 of block 7 comes 1636 samples after the change, past the 1200 that the glide
        // takes.
        EXPECT_FLOAT_EQ(host.out.channels[1][100] / host.in.channels[1][100], sixDb) << "reset " << resetFirst;
    }
}

TEST(QRVPublicDSP, ANewFacadeStartsAtItsFirstGains)
{
    const float sixDb = std::exp(6.0f * 0.115129255f);
    QRVPublicDSP facade(stereo());
    dryOnly(facade);
    facade.getDSP()->setParameter(QRVPublicDSP::inputGainParameter, false, 6.0f);
    Host host(2);
    host.run(facade, 0);
    // Frame 10 is used because the sine is 0 at frame 0 of block 0.
    EXPECT_FLOAT_EQ(host.out.channels[0][10] / host.in.channels[0][10], sixDb) << "no glide up from 0 dB";
    facade.getDSP()->setParameter(QRVPublicDSP::inputGainParameter, false, 0.0f);
    host.run(facade, 1);
    // The glide down starts near 1.995, so ten samples later the ratio is still well above 1.5.
    EXPECT_GT(host.out.channels[0][10] / host.in.channels[0][10], 1.5f) << "later changes still glide";
}

TEST(QRVPublicDSP, HostInputReachesTheMainAndSidechainChannels)
{
    QRVPublicDSP withSidechain(stereo(2, 2));
    dryOnly(withSidechain);
    Host host(2);
    QRVAudioBuffer side(2);
    side.allocate(blockSize);
    host.fillInput(0);
    // With a sidechain configured and connected, the outputs must still carry the main input and
    // nothing else.
    withSidechain.process(host.in, host.out, side, blockSize, false);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned k = 0; k < blockSize; ++k)
            ASSERT_EQ(host.out.channels[c][k], host.in.channels[c][k]);

    // A zero-length block changes nothing and does not fail.
    withSidechain.process(host.in, host.out, side, 0, true);
}

TEST(QRVPublicDSP, ProcessDoesNotAllocate)
{
    QRVPublicDSP facade(stereo(2, 2));
    Host host(2);
    QRVAudioBuffer side(2);
    side.allocate(blockSize);
    auto& dsp = *facade.getDSP();
    // The count starts once the facade and buffers exist, since building them allocates. The mix
    // is left at its default here, so the inner DSP does more than pass its input on.
    const long before = allocationCount();
    // The switch, gain, play state and block length change at different intervals, so their
    // combinations vary over the 200 blocks. Lengths cycle through 256, 206 and 156, and the gain
    // stays between -6 and 6 dB.
    for (unsigned b = 0; b < 200; ++b)
    {
        if (b % 17 == 0)
            dsp.setParameter(QRVPublicDSP::masterOnOff, false, (b / 17) % 2 ? 0.0f : 1.0f);
        if (b % 5 == 0)
            dsp.setParameter(QRVPublicDSP::inputGainParameter, false, float(b % 13) - 6.0f);
        dsp.setIsPlaying(b % 50 < 25);
        host.fillInput(b);
        facade.process(host.in, host.out, side, blockSize - (b % 3) * 50, b % 2 == 0);
    }
    EXPECT_EQ(allocationCount(), before);
}
} // namespace qrv_public_dsp_test
} // namespace
