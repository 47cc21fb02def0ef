/*
 * Tests the four reverb algorithms directly, without the engine around them. Their delay lengths
 * and stage gains are compared with fixed tables, and their output with values worked out by hand
 * or with a second run. Sound takes one path throughout: processChannelBlock handles a block of
 * one channel, tick or runLoop carries it through the feedback loop, and addIntOutput and
 * addFloatOutput add what leaves elsewhere. The caller keeps the loop state of each channel and
 * must carry it from block to block. The later tests show that a reset, the block size and the way
 * the loop is cut into runs leave no trace in the result.
 */
#include "dsp/VerbPresetA.h"
#include "dsp/VerbPresetB.h"
#include "dsp/VerbPresetC.h"
#include "dsp/VerbPresetD.h"
#include "dsp/VerbArithmetic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace verb_preset_test
{
// Every delay of an algorithm, in samples, for one channel parity:
// A: lines 0..17 | diffuser stages 0..6, loopChain1, loopChain2 | loopDelay1, loopDelay2
// B: lines 0..4 | chain1, chain2, chain3, chain4, chain5, loopChain1, loopChain2 | combDelay1, combDelay2, loopDelay1, loopDelay2
// C, D: (none) | inputChain, loopChain1, loopChain2 | loopDelay1, loopDelay2
struct DelayCase
{
    char algorithm;
    int sampleRate;
    unsigned parity;
    // The lists differ in length by algorithm: A has 18 lines, 11 stages and 2 loop delays, B has
    // 5, 13 and 4, C and D have 0, 10 and 2.
    std::vector<unsigned> lines;
    std::vector<int> stages;
    std::vector<int> loops;
};

// Delays are fixed times, so they grow with the sample rate: loopDelay1 of A is 3377 at 48 kHz and
// 6754 at 96 kHz. Each is rounded after scaling, so 2273 becomes 4547 and not 4546. The loopDelay
// pairs are the same for both parities, while lines and stages are offset.
const DelayCase delayCases[] = {
    {'A', 44100, 0, {74, 341, 1744, 2088, 108, 217, 560, 1955, 2413, 18, 851, 142, 343, 484, 684, 828, 4132, 800}, {167, 109, 343, 168, 108, 109, 344, 247, 639, 1137, 1103}, {3103, 558}},
    {'A', 44100, 1, {52, 385, 1700, 2132, 90, 261, 516, 1999, 2367, 40, 895, 173, 298, 528, 640, 872, 4176, 756}, {184, 131, 317, 199, 113, 113, 380, 225, 595, 1181, 1147}, {3103, 558}},
    {'A', 48000, 0, {81, 372, 1899, 2273, 117, 236, 609, 2128, 2627, 19, 926, 155, 373, 527, 745, 901, 4497, 871}, {181, 118, 374, 183, 118, 119, 375, 269, 696, 1238, 1200}, {3377, 607}},
    {'A', 48000, 1, {57, 420, 1851, 2321, 98, 284, 561, 2176, 2576, 43, 974, 188, 325, 575, 697, 949, 4545, 823}, {201, 142, 345, 216, 123, 123, 413, 245, 648, 1286, 1248}, {3377, 607}},
    {'A', 96000, 0, {162, 744, 3798, 4547, 235, 473, 1219, 4256, 5254, 39, 1852, 310, 746, 1054, 1490, 1802, 8995, 1743}, {363, 237, 747, 366, 236, 237, 750, 538, 1392, 2476, 2400}, {6754, 1214}},
    {'A', 96000, 1, {114, 840, 3702, 4643, 196, 569, 1123, 4352, 5153, 87, 1948, 377, 650, 1150, 1394, 1898, 9091, 1647}, {401, 285, 690, 433, 246, 247, 827, 490, 1296, 2572, 2496}, {6754, 1214}},
    {'B', 44100, 0, {2977, 2727, 3873, 5036, 4176}, {184, 372, 688, 2353, 184, 688, 2354, 688, 2352, 895, 2979, 1832, 3410}, {35, 371, 6395, 5702}},
    {'B', 44100, 1, {3065, 2639, 3961, 5124, 4088}, {135, 406, 625, 2388, 206, 600, 2443, 600, 2440, 807, 2890, 1920, 3498}, {57, 393, 6395, 5702}},
    {'B', 48000, 0, {3240, 2968, 4216, 5482, 4546}, {200, 405, 748, 2561, 200, 749, 2563, 749, 2560, 974, 3242, 1994, 3712}, {38, 404, 6960, 6206}},
    {'B', 48000, 1, {3336, 2872, 4312, 5578, 4450}, {147, 442, 680, 2599, 224, 653, 2659, 653, 2656, 878, 3146, 2090, 3808}, {62, 428, 6960, 6206}},
    {'B', 96000, 0, {6480, 5937, 8432, 10964, 9092}, {400, 810, 1497, 5121, 400, 1498, 5125, 1499, 5120, 1948, 6484, 3988, 7424}, {76, 807, 13920, 12413}},
    {'B', 96000, 1, {6672, 5745, 8624, 11156, 8900}, {294, 883, 1360, 5198, 448, 1306, 5317, 1307, 5312, 1756, 6292, 4180, 7616}, {124, 855, 13920, 12413}},
    {'C', 44100, 0, {}, {289, 439, 602, 808, 1626, 2660, 1988, 2456, 3532, 2095}, {3207, 3612}},
    {'C', 44100, 1, {}, {240, 472, 539, 843, 1758, 2392, 1900, 2368, 3621, 2183}, {3207, 3612}},
    {'C', 48000, 0, {}, {314, 477, 655, 879, 1770, 2895, 2164, 2674, 3845, 2280}, {3491, 3931}},
    {'C', 48000, 1, {}, {261, 514, 587, 918, 1914, 2604, 2068, 2578, 3941, 2376}, {3491, 3931}},
    {'C', 96000, 0, {}, {629, 955, 1310, 1759, 3540, 5791, 4328, 5347, 7690, 4560}, {6982, 7862}},
    {'C', 96000, 1, {}, {522, 1028, 1174, 1836, 3827, 5207, 4136, 5155, 7882, 4752}, {6982, 7862}},
    {'D', 44100, 0, {}, {289, 438, 602, 807, 1814, 3034, 638, 3530, 1799, 939}, {3207, 4289}},
    {'D', 44100, 1, {}, {240, 472, 539, 842, 1945, 2766, 549, 3442, 1887, 1028}, {3207, 4289}},
    {'D', 48000, 0, {}, {314, 477, 655, 878, 1974, 3302, 694, 3842, 1958, 1022}, {3490, 4668}},
    {'D', 48000, 1, {}, {261, 514, 587, 917, 2117, 3011, 598, 3746, 2054, 1118}, {3490, 4668}},
    {'D', 96000, 0, {}, {629, 954, 1310, 1757, 3948, 6605, 1388, 7684, 3917, 2045}, {6980, 9336}},
    {'D', 96000, 1, {}, {522, 1027, 1174, 1834, 4235, 6021, 1196, 7492, 4109, 2237}, {6980, 9336}},
};

// Collects the delays in chain order, which must match the order of the table, and checks the
// memory behind each on the way.
template <typename T>
void appendStages(std::vector<int>& out, const VerbAllpassChain<T>& chain)
{
    for (const auto& stage : chain.stages)
    {
        out.push_back(stage.delay);
        // Every stage must hold its delay plus a block.
        EXPECT_GE(stage.length, static_cast<unsigned>(stage.delay) + stage.blockSize);
    }
}

// This ring is checked for one sample more than the delay, not for a block more: a delay of 3377
// needs at least 3378 places.
template <typename T>
void appendLoop(std::vector<int>& out, const VerbLoopDelay<T>& delay)
{
    out.push_back(delay.delay);
    EXPECT_GE(delay.ring->length, static_cast<unsigned>(delay.delay) + 1);
}

// Builds the algorithm with two channels and reads channel c, so 0 gives the even and 1 the odd
// parity. The order of the append calls is the order of the table; swapping two of them would fail
// correct delays.
DelayCase measure(char algorithm, double rate, unsigned c)
{
    // The rate is stored as a whole number and the lists start empty, to be filled by the matching
    // branch.
    DelayCase m{algorithm, static_cast<int>(rate), c, {}, {}, {}};
    constexpr unsigned block = 256;
    switch (algorithm)
    {
        case 'A':
        {
            VerbPresetA a(block, rate, 2);
            m.lines.assign(a.lines[c].delay.begin(), a.lines[c].delay.end());
            // The diffuser holds several chains, whose stages go into one flat list of seven ahead
            // of the loop chains.
            for (const auto& chain : a.diffusers[c].chain)
                appendStages(m.stages, chain);
            appendStages(m.stages, a.loopChain1[c]);
            appendStages(m.stages, a.loopChain2[c]);
            appendLoop(m.loops, a.loopDelay1[c]);
            appendLoop(m.loops, a.loopDelay2[c]);
            break;
        }
        case 'B':
        {
            VerbPresetB b(block, rate, 2);
            m.lines.assign(b.lineDelay[c].begin(), b.lineDelay[c].end());
            // Pointers let the loop visit the five members in order without copying their chains.
            for (const auto* chains : {&b.chain1, &b.chain2, &b.chain3, &b.chain4, &b.chain5})
                appendStages(m.stages, (*chains)[c]);
            appendStages(m.stages, b.loopChain1[c]);
            appendStages(m.stages, b.loopChain2[c]);
            appendLoop(m.loops, b.combDelay1[c]);
            appendLoop(m.loops, b.combDelay2[c]);
            appendLoop(m.loops, b.loopDelay1[c]);
            appendLoop(m.loops, b.loopDelay2[c]);
            break;
        }
        default:
        {
            // C and D have the same members through their common base, so one branch reads both. A
            // letter other than A, B or C is taken as D.
            std::unique_ptr<VerbDiffusedLoop> p;
            if (algorithm == 'C')
                p = std::make_unique<VerbPresetC>(block, rate, 2);
            else
                p = std::make_unique<VerbPresetD>(block, rate, 2);
            appendStages(m.stages, p->inputChain[c]);
            appendStages(m.stages, p->loopChain1[c]);
            appendStages(m.stages, p->loopChain2[c]);
            appendLoop(m.loops, p->loopDelay1[c]);
            appendLoop(m.loops, p->loopDelay2[c]);
            break;
        }
    }
    return m;
}

// Sets sample 0 and leaves the rest as the array was built, so n must be at least 1.
std::vector<QRVArray<int>> impulseChannels(unsigned numChannels, unsigned n, int height)
{
    std::vector<QRVArray<int>> channels;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        channels.emplace_back(n, true);
        channels.back()[0] = height;
    }
    return channels;
}

TEST(VerbPreset, DelayLengthsAtEveryRate)
{
    for (const DelayCase& expected : delayCases)
    {
        const DelayCase m = measure(expected.algorithm, expected.sampleRate, expected.parity);
        // The letter is made a string of length 1 first; adding a bare char to a literal would
        // move a pointer instead of joining text.
        const std::string name = std::string(1, expected.algorithm) + " at " + std::to_string(expected.sampleRate) +
                                 (expected.parity ? " odd" : " even");
        EXPECT_EQ(m.lines, expected.lines) << name;
        EXPECT_EQ(m.stages, expected.stages) << name;
        EXPECT_EQ(m.loops, expected.loops) << name;
    }
}

TEST(VerbPreset, LoopChainDivisors)
{
    VerbPresetA a(64, 48000.0, 2);
    VerbPresetB b(64, 48000.0, 2);
    VerbPresetC c(64, 48000.0, 2);
    VerbPresetD d(64, 48000.0, 2);
    // Holds pointers to the members, two per algorithm, so a single loop checks all eight vectors
    // of chains.
    const std::vector<VerbAllpassChain<int>>* chains[][2] = {{&a.loopChain1, &a.loopChain2},
                                                             {&b.loopChain1, &b.loopChain2},
                                                             {&c.loopChain1, &c.loopChain2},
                                                             {&d.loopChain1, &d.loopChain2}};
    for (auto& pair : chains)
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            // The first stage of loopChain1 is the one with a negative sign; a lost sign would
            // keep the delays right but change the sound.
            EXPECT_EQ((*pair[0])[ch].stages[0].gain, -2);
            EXPECT_EQ((*pair[0])[ch].stages[1].gain, 2);
            EXPECT_EQ((*pair[1])[ch].stages[0].gain, 2);
            EXPECT_EQ((*pair[1])[ch].stages[1].gain, 2);
        }
    // Of the input chains, the one of C is checked, through all its stages.
    for (const auto& chain : c.inputChain)
        for (const auto& stage : chain.stages)
            EXPECT_EQ(stage.gain, 2);
}

// The impulse leaves two marks: one at sample 0 of the block output, one in earlyOut after two
// delays in series.
TEST(VerbPresetA, ImpulseReachesLoopAtOnceAndEarlyOutputAfterLines3And4)
{
    constexpr unsigned n = 4096;
    // A height of 1048576 keeps small gains well above the rounding to whole numbers.
    constexpr int height = 1 << 20;
    VerbPresetA a(n, 48000.0, 2);
    auto channels = impulseChannels(2, n, height);
    for (unsigned c = 0; c < 2; ++c)
    {
        a.processChannelBlock(channels, c, n);
        // No delay lies on this path, so the first sample is the impulse times one gain, with its
        // sign turned.
        EXPECT_EQ(channels[c][0], verb::roundToInt(-a.outGain1 * static_cast<float>(height))) << c;

        // Lines 3 and 4 in series: 47.366 + 2.45 ms even, 48.366 + 2.05 ms odd.
        const unsigned first = a.lines[c].delay[3] + a.lines[c].delay[4];
        for (unsigned i = 0; i < first; ++i)
            ASSERT_EQ(a.earlyOut[c][i], 0) << "channel " << c << " sample " << i;
        // Together with the zeros before it, this pins the arrival to the exact sample.
        EXPECT_NE(a.earlyOut[c][first], 0) << c;
    }
}

TEST(VerbPresetB, CombSoundsThroughTheFloatOutput)
{
    constexpr unsigned n = 256;
    // A single channel has even parity, which gives combDelay1 its 38 samples at 48 kHz.
    VerbPresetB b(n, 48000.0, 1);
    auto channels = impulseChannels(1, n, 32768);
    b.processChannelBlock(channels, 0, n);
    int state = 0;
    // The gain of 0 is for the loop; the comb is heard all the same. tick must have run for the
    // whole block before its float output is read.
    for (unsigned i = 0; i < n; ++i)
        b.tick(channels[0][i], state, 0, i, 0.0f);
    QRVArray<float> out(n, true);
    b.addFloatOutput(out, 0, n);
    // combDelay1 (38) then the chain3 all-pass: its direct part arrives with the delay, scaled by combOutGain / g4.
    for (unsigned i = 0; i < 38; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    // The tolerance allows for float rounding of a value scaled from 32768.
    EXPECT_NEAR(out[38], 32768.0f * b.combOutGain / b.g[4], 1e-2f);
}

// With a tick gain of 0 the loop may run but must add nothing, so the output equals the input
// chain's output sample for sample.
TEST(VerbPresetCD, ZeroTickGainLeavesTheDiffusedInput)
{
    constexpr unsigned n = 4096;
    for (char which : {'C', 'D'})
    {
        // A second instance supplies the expected signal. Running the chain of p again would start
        // from rings that already hold the impulse.
        std::unique_ptr<VerbDiffusedLoop> p, reference;
        if (which == 'C')
        {
            p = std::make_unique<VerbPresetC>(n, 48000.0, 1);
            reference = std::make_unique<VerbPresetC>(n, 48000.0, 1);
        }
        else
        {
            p = std::make_unique<VerbPresetD>(n, 48000.0, 1);
            reference = std::make_unique<VerbPresetD>(n, 48000.0, 1);
        }
        // Two equal inputs are needed, because both paths overwrite their buffer.
        auto channels = impulseChannels(1, n, 30000);
        auto diffused = impulseChannels(1, n, 30000);
        p->processChannelBlock(channels, 0, n);
        // Runs the input chain alone, with no loop behind it.
        reference->inputChain[0].processBlock(diffused[0].data(), n);
        int state = 0;
        for (unsigned i = 0; i < n; ++i)
            p->tick(channels[0][i], state, 0, i, 0.0f);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ(channels[0][i], diffused[0][i]) << which << " " << i;
    }
}

TEST(VerbPreset, ResetClearsEverything)
{
    constexpr unsigned n = 512;
    std::vector<std::unique_ptr<VerbPreset>> presets;
    presets.push_back(std::make_unique<VerbPresetA>(n, 48000.0, 2));
    presets.push_back(std::make_unique<VerbPresetB>(n, 48000.0, 2));
    presets.push_back(std::make_unique<VerbPresetC>(n, 48000.0, 2));
    presets.push_back(std::make_unique<VerbPresetD>(n, 48000.0, 2));
    for (auto& p : presets)
    {
        // Run noise through, reset, then an impulse must give what a fresh algorithm gives.
        auto run = [&](VerbPreset& preset, bool noise) {
            std::vector<QRVArray<int>> channels;
            std::vector<int> out;
            for (unsigned b = 0; b < 40; ++b)
            {
                channels = impulseChannels(2, n, b == 0 ? 20000 : 0);
                // The noise replaces the impulse block as well and feeds both channels alike; b
                // shifts the pattern so that blocks differ.
                if (noise)
                    for (unsigned i = 0; i < n; ++i)
                        channels[0][i] = channels[1][i] = static_cast<int>((i * 7919u + b * 104729u) % 20001u) - 10000;
                // Starts at 0 for each run. The loop state belongs to the caller, so a preset's
                // reset could not clear it.
                int state[2] = {0, 0};
                for (unsigned c = 0; c < 2; ++c)
                {
                    preset.processChannelBlock(channels, c, n);
                    for (unsigned i = 0; i < n; ++i)
                        preset.tick(channels[c][i], state[c], c, i, 1.0f);
                    // Comes after the loop has run, because it adds to the block that tick has
                    // changed.
                    preset.addIntOutput(channels[c], c, n);
                    out.insert(out.end(), channels[c].data(), channels[c].data() + n);
                }
            }
            return out;
        };
        // The first run comes from a newly built preset and serves as the reference. The reset
        // then has to clear what this run and the noise run left behind.
        const auto fresh = run(*p, false);
        run(*p, true);
        p->reset();
        EXPECT_EQ(run(*p, false), fresh);
    }
}

// Returns the base type, so the tests below treat the four alike. Any letter but A, B and C gives
// D.
std::unique_ptr<VerbPreset> makePreset(char which, unsigned block, double rate, unsigned channels)
{
    switch (which)
    {
        case 'A': return std::make_unique<VerbPresetA>(block, rate, channels);
        case 'B': return std::make_unique<VerbPresetB>(block, rate, channels);
        case 'C': return std::make_unique<VerbPresetC>(block, rate, channels);
        default: return std::make_unique<VerbPresetD>(block, rate, channels);
    }
}

// The algorithm's whole output for one channel in blocks of `block`: block stage, loop, int and float outputs.
std::vector<float> runInBlocks(char which, unsigned block, const std::vector<int>& input)
{
    // The input length must be a multiple of the block size, since whole blocks are read from it
    // without a check.
    auto preset = makePreset(which, block, 44100.0, 2);
    std::vector<float> out;
    // Kept outside the block loop: starting it again with each block would cut the feedback and
    // make the result depend on the block size.
    int state[2] = {0, 0};
    for (std::size_t pos = 0; pos < input.size(); pos += block)
    {
        std::vector<QRVArray<int>> channels;
        for (unsigned c = 0; c < 2; ++c)
        {
            channels.emplace_back(block, true);
            // The second channel gets the inverted input, so a mix-up of channels cannot pass
            // unnoticed.
            for (unsigned i = 0; i < block; ++i)
                channels[c][i] = c ? -input[pos + i] : input[pos + i];
        }
        // For each channel the order is block stage, loop, int output, float output; later steps
        // add to or read what the earlier ones left.
        for (unsigned c = 0; c < 2; ++c)
        {
            preset->processChannelBlock(channels, c, block);
            for (unsigned i = 0; i < block; ++i)
                preset->tick(channels[c][i], state[c], c, i, 0.9f);
            preset->addIntOutput(channels[c], c, block);
            // The finished int samples become the base to which the float output is added, so one
            // list covers both.
            QRVArray<float> f(block, true);
            for (unsigned i = 0; i < block; ++i)
                f[i] = static_cast<float>(channels[c][i]);
            preset->addFloatOutput(f, c, block);
            // Appends channel 0 and then channel 1 for each block, which makes the layout depend
            // on the block size.
            out.insert(out.end(), f.data(), f.data() + block);
        }
    }
    return out;
}

TEST(VerbPreset, OutputDoesNotDependOnTheBlockSize)
{
    // Blocks of one sample use Single rings in every chain; the result must be the same to the bit.
    std::vector<int> input(64 * 120);
    // A fixed seed gives the same input each time. The shift leaves 14 bits, so samples lie
    // between -8192 and 8191.
    unsigned seed = 7;
    for (auto& v : input)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int>(seed >> 18) - 8192;
    }
    for (char which : {'A', 'B', 'C', 'D'})
    {
        const auto perSample = runInBlocks(which, 1, input);
        const auto perBlock = runInBlocks(which, 64, input);
        // Channels interleave by block, so compare per channel.
        std::vector<float> a[2], b[2];
        // With blocks of one sample the channels alternate from value to value.
        for (std::size_t k = 0; k < perSample.size(); ++k)
            a[k % 2].push_back(perSample[k]);
        // With blocks of 64 they alternate in groups: values 0 to 63 belong to channel 0, 64 to
        // 127 to channel 1.
        for (std::size_t k = 0; k < perBlock.size(); ++k)
            b[(k / 64) % 2].push_back(perBlock[k]);
        EXPECT_EQ(a[0], b[0]) << which;
        EXPECT_EQ(a[1], b[1]) << which;
    }
}

// The engine runs the shared loop a run of samples at a time: it must give what the per-sample tick gives, for
// every algorithm, with runs cut short by the shortest delay and rings wrapping many times (at 8 kHz the
// shortest all-pass delay of A is 41 samples).
TEST(VerbPreset, TheLoopInRunsMatchesTheLoopSampleBySample)
{
    // 500 samples are more than a run may hold at this low rate, so each block has to be cut.
    constexpr unsigned block = 500;
    constexpr unsigned blocks = 40;
    for (const char which : {'A', 'B', 'C', 'D'})
    {
        auto bySample = makePreset(which, block, 8000.0, 2);
        auto inRuns = makePreset(which, block, 8000.0, 2);
        // states has one place more than the block: entry 0 is the state before the run, entry i +
        // 1 the loop's output at sample i. work is split into five areas of one block each, which
        // must not overlap.
        std::vector<int> states(block + 1), tap2(block), work(5 * block);
        const VerbPreset::LoopScratch scratch {work.data(), work.data() + block, work.data() + 2 * block,
                                               work.data() + 3 * block, work.data() + 4 * block};
        std::vector<float> gain(block);
        // Each version carries its own state per channel, so an error in one cannot reach the
        // other through it.
        int stateA[2] = {0, 0};
        int stateB[2] = {0, 0};
        unsigned seed = 1;
        for (unsigned b = 0; b < blocks; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
            {
                std::vector<int> x(block);
                for (unsigned i = 0; i < block; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    // The shift leaves 20 bits, so samples run from -524288 to 524287, far above
                    // 16-bit level.
                    x[i] = static_cast<int>(seed >> 12) - (1 << 19);
                    // The gain changes with each sample, from 0.5 to just under 0.9, so a run that
                    // started at the wrong offset would show.
                    gain[i] = 0.5f + 0.001f * static_cast<float>(i % 400);
                }
                // Copied before tick changes x in place, so both versions start from the same
                // input.
                auto y = x;
                for (unsigned i = 0; i < block; ++i)
                    bySample->tick(x[i], stateA[c], c, i, gain[i]);

                // Called once for the whole block, before the first run.
                inRuns->runBesideLoop(c, block);
                const auto parts = inRuns->getLoopParts(c);
                // A run must not be longer than this, or it would need loop outputs that the same
                // run has yet to write.
                const unsigned longest = VerbPreset::longestLoopRun(parts);
                // Makes sure that at least one cut happens; a run as long as the block would leave
                // the joins untested.
                ASSERT_LT(longest, block) << which;
                for (unsigned o = 0; o < block;)
                {
                    // The last run takes what remains: with a limit of 41, a block of 500 becomes
                    // twelve runs of 41 and one of 8.
                    const unsigned m = std::min(block - o, longest);
                    // Reads the coming outputs ahead of the run, which works because the run is
                    // short enough for them to be in the rings already.
                    VerbPreset::peekLoopOutput(parts, tap2.data(), m);
                    // As the per-sample tick leaves it: the state entering a sample is the loop's last output.
                    states[0] = stateB[c];
                    // Shifted by one place, so that output i becomes the state entering sample i +
                    // 1.
                    std::copy(tap2.begin(), tap2.begin() + m, states.begin() + 1);
                    VerbPreset::runLoop(parts, y.data() + o, states.data(), tap2.data(), gain.data() + o,
                                        inRuns->tapWeight1, inRuns->tapWeight2, m, scratch);
                    // The last output of this run is the state that enters the next one, also
                    // across the end of a block.
                    stateB[c] = states[m];
                    o += m;
                }
                // Compared for each block and channel, so a failure names the first block that
                // differs.
                ASSERT_EQ(y, x) << which << " block " << b << " channel " << c;
                ASSERT_EQ(stateB[c], stateA[c]) << which;
            }
        }
    }
}
} // namespace verb_preset_test
} // namespace
