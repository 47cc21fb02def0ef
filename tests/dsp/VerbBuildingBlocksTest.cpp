/*
 * Tests the low-level parts of the reverb against simple models: integer and rounding helpers,
 * ring buffers, allpass stages, a loop delay and a fixed-capacity vector. Block versions are
 * compared with their one-sample counterparts or with a plain formula, mostly for exact equality,
 * because both routes must give the same result. Signals come from fixed seeds or running counts,
 * so a failure can be repeated. The last test feeds no audio: it disassembles the built library
 * and looks at which instructions each object file contains.
 */
#include "dsp/QRVVector.h"
#include "dsp/VerbAllpassChain.h"
#include "dsp/VerbArithmetic.h"
#include "dsp/VerbBlockOps.h"
#include "dsp/VerbLoopDelay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace verb_building_blocks_test
{
// Float conversions give this value for NaN and for anything outside the int range.
constexpr int intMin = std::numeric_limits<int>::min();

// Values are whole numbers even for float, and all are small enough for a float to hold exactly.
// The same seed gives the int and float versions the same numbers.
template <typename T>
std::vector<T> randomSignal(unsigned n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-30000, 30000);
    std::vector<T> x(n);
    for (auto& v : x)
        v = static_cast<T>(d(rng));
    return x;
}

// A stage with ring length for delay `delay` and blocks of `block`, configured directly.
template <typename T>
VerbAllpass<T> makeStage(int delay, T gain, unsigned block)
{
    // The ring has room for the delay plus one full block, so a block can be stored while the
    // samples it still needs remain readable.
    VerbAllpass<T> stage(static_cast<unsigned>(delay) + block, block);
    stage.delay = delay;
    stage.gain = gain;
    return stage;
}

TEST(VerbArithmetic, WrapsAndTruncatesLikeTheHardware)
{
    // Plain signed arithmetic has no defined result for these overflows, nor for the smallest int
    // divided by -1, so the helpers have to define one.
    EXPECT_EQ(verb::wrapAdd(std::numeric_limits<int>::max(), 1), intMin);
    EXPECT_EQ(verb::wrapSub(intMin, 1), std::numeric_limits<int>::max());
    EXPECT_EQ(verb::wrapNeg(intMin), intMin);
    EXPECT_EQ(verb::wrapDiv(intMin, -1), intMin);
    // Division drops the fraction: -1.5 becomes -1, where a right shift would give -2.
    EXPECT_EQ(verb::wrapDiv(-3, 2), -1);
    EXPECT_EQ(verb::wrapDiv(3, -2), -1);

    struct Case
    {
        float x;
        int truncated, rounded;
    };
    // Ties go to the even neighbour, so 2.5 rounds to 2 and 3.5 to 4. 2147483520 is the largest
    // float below 2^31 and still converts exactly, while 2^31 itself is already out of range.
    for (const Case& c : {Case{2.7f, 2, 3}, Case{-2.7f, -2, -3}, Case{2.5f, 2, 2}, Case{3.5f, 3, 4}, Case{-0.5f, 0, 0},
                          Case{2147483520.0f, 2147483520, 2147483520}, Case{2147483648.0f, intMin, intMin},
                          Case{-2147483648.0f, intMin, intMin}, Case{-3e9f, intMin, intMin},
                          Case{std::numeric_limits<float>::infinity(), intMin, intMin},
                          Case{std::numeric_limits<float>::quiet_NaN(), intMin, intMin}})
    {
        EXPECT_EQ(verb::truncateToInt(c.x), c.truncated) << c.x;
        EXPECT_EQ(verb::roundToInt(c.x), c.rounded) << c.x;
        // The block conversion, in its vector body and in its tail.
        const float x[5] = {c.x, c.x, c.x, c.x, c.x};
        int y[5] = {};
        verb::toIntRounded(x, y, 5);
        for (int v : y)
            EXPECT_EQ(v, c.rounded) << c.x;
        verb::toIntTruncated(x, y, 5);
        for (int v : y)
            EXPECT_EQ(v, c.truncated) << c.x;
    }
}

// Bit for bit std::nearbyint, in the vector body and the tail: signed zeros, ties to even on both sides, the
// 2^23 edge where every float becomes integral, infinities and NaN.
TEST(VerbArithmetic, RoundBlockIsStdNearbyint)
{
    const float values[] = {-0.0f, 0.0f, -0.5f, 0.5f, -0.4f, 1.5f, 2.5f, -2.5f, -1.0f, 1.0f, -1.5f, 2.75f, -2.75f,
                            8388607.5f, -8388607.5f, 8388606.5f, 8388608.0f, -8388609.0f, 1.0e10f, -1.0e10f, 1.0e-40f,
                            -1.0e-40f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values)
    {
        float x[5] = {value, value, value, value, value};
        verb::roundBlock(x, 5);
        const float expected = std::nearbyint(value);
        // Comparing bits tells -0.0 from 0.0, which == does not: -0.4 has to become -0.0. A NaN
        // may carry different bits, so it is only tested for being one.
        for (const float y : x)
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(y));
            else
                EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(expected)) << value;
    }
}

// The loop's state, in its vector body and its tail, against the plain formula: negative fractions, values past
// 2^24 (which move to a float's neighbour) and past the int range, infinities and NaN. No value moves down a
// unit: a state's way into the loop has no bias.
TEST(VerbArithmetic, LoopGridMatchesTheFormulaAtItsEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values {-7.5f, -0.25f, -0.0f, 0.3f, 1234.9f, -99999.7f, 9.0e6f, -1.6e7f, 16777217.0f,
                                     -16777219.0f, 2.1e9f, -2.1e9f, 3.0e9f, -3.0e9f, nan, inf, -inf, 65535.5f};
    const std::vector<float> gains {1.0f, 0.9f, 0.37f, 1.0f};
    const auto n = static_cast<unsigned>(values.size());
    std::vector<float> v(values), gain(n);
    for (unsigned i = 0; i < n; ++i)
        gain[i] = gains[i % gains.size()];
    std::vector<int> out(n);
    verb::toLoopGrid(v.data(), gain.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        // The scaled value is truncated to an int, turned into a float and truncated again. For
        // -99999.7 the gain is 0.9, the product about -89999.7 and the result -89999; rounding
        // down would give -90000.
        const int scaled = verb::truncateToInt(v[i] * gain[i]);
        EXPECT_EQ(out[i], verb::truncateToInt(static_cast<float>(scaled))) << "value " << v[i];
        // Below 2^24 every int has a float of its own, so the way through float must not change
        // it. NaN fails this comparison and is left to the check above.
        if (std::fabs(v[i] * gain[i]) < 16777216.0f)
        {
            EXPECT_EQ(out[i], scaled) << "value " << v[i];
        }
    }
}

TEST(QRVRealtimeCircBuffer, BehindReadsTheNewestSamples)
{
    constexpr unsigned length = 13;
    QRVRealtimeCircBufferContiguous<int> contiguous(length);
    QRVRealtimeCircBufferSingle<int> single(length);
    std::deque<int> reference(length, 0); // rings start silent
    int next = 1;
    // One pass through these sizes pushes 63 samples, which is 11 more than a multiple of 13, so
    // the next pass meets the end of the ring at other places. A block of 13 replaces the whole
    // content.
    const unsigned blocks[] = {5, 13, 1, 7, 12, 3, 13, 9};
    for (unsigned round = 0; round < 40; ++round)
    {
        const unsigned n = blocks[round % 8];
        std::vector<int> block(n);
        for (auto& v : block)
            v = next++;
        contiguous.pushBlock(block.data(), n);
        for (int v : block)
        {
            single.push(&v);
            reference.push_back(v);
        }
        // Trimming keeps the last 13 samples, the most that either ring has to return.
        while (reference.size() > length)
            reference.pop_front();

        for (unsigned k = 1; k <= length; ++k)
        {
            // behind(k) points at the k newest samples, oldest first. After the first block of 1
            // to 5, behind(2) reads 4 and 5. The single ring promises only the one sample k back,
            // so just that is read from it.
            const int* run = contiguous.behind(k);
            for (unsigned j = 0; j < k; ++j)
                ASSERT_EQ(run[j], reference[reference.size() - k + j]) << "round " << round << " k " << k;
            ASSERT_EQ(*single.behind(k), reference[reference.size() - k]);
        }
    }
}

TEST(VerbAllpass, IntegerDivisionTruncatesTowardsZero)
{
    for (const auto& [input, expected] : {std::pair{3, 1}, std::pair{-3, -1}, std::pair{1, 0}, std::pair{-1, 0}})
    {
        // The ring is still silent, so the first output is the input divided by the gain of 2: -3
        // must give -1. Both the sample and the block path are checked, since each does its own
        // division.
        auto sampleStage = makeStage<int>(1, 2, 1);
        int s = input;
        sampleStage.processSample(s);
        EXPECT_EQ(s, expected) << input;

        auto blockStage = makeStage<int>(1, 2, 8);
        int b[1] = {input};
        blockStage.processBlock(b, 1);
        EXPECT_EQ(b[0], expected) << input;
    }
}

TEST(VerbAllpass, FloatUnitGainPassesOnlyTheFirstSample)
{
    // With a delay of 1, each output depends on what the sample just before it left in the stage,
    // even within one block.
    auto stage = makeStage<float>(1, 1.0f, 8);
    float b[8] = {1.0f};
    stage.processBlock(b, 8);
    EXPECT_EQ(b[0], 1.0f);
    for (unsigned k = 1; k < 8; ++k)
        EXPECT_EQ(b[k], 0.0f) << k;
}

// Block processing in pieces of at most D samples must equal running the samples one by one, whatever D and the
// block lengths; D = 1 is the case with the most pieces, D >= n the one with a single piece.
template <typename T>
void expectBlockEqualsSamples(int delay, T gain)
{
    constexpr unsigned maxBlock = 64;
    const auto input = randomSignal<T>(3000, static_cast<unsigned>(delay));
    auto blockStage = makeStage<T>(delay, gain, maxBlock);
    auto sampleStage = makeStage<T>(delay, gain, 1);
    // A round of these sizes covers 190 samples, and the last block is cut to the 5 that remain of
    // 3000.
    const unsigned sizes[] = {64, 1, 17, 63, 40, 5};
    unsigned pos = 0;
    for (unsigned b = 0; pos < input.size(); ++b)
    {
        const unsigned n = std::min<unsigned>(sizes[b % 6], static_cast<unsigned>(input.size()) - pos);
        std::vector<T> block(input.begin() + pos, input.begin() + pos + n);
        blockStage.processBlock(block.data(), n);
        for (unsigned k = 0; k < n; ++k)
        {
            T s = input[pos + k];
            sampleStage.processSample(s);
            ASSERT_EQ(block[k], s) << "D " << delay << " sample " << pos + k;
        }
        pos += n;
    }
}

TEST(VerbAllpass, BlockEqualsSamples)
{
    // 63 and 64 lie on either side of the point where a block of 64 fits in a single piece; at 63
    // it needs two. At 200 any block is one piece.
    for (int delay : {1, 2, 7, 63, 64, 200})
    {
        expectBlockEqualsSamples<int>(delay, 2);
        expectBlockEqualsSamples<int>(delay, -2);
        expectBlockEqualsSamples<float>(delay, 1.6129032f);
    }
}

TEST(VerbAllpassChain, ConfigurationRoundsAndCopiesAreDeep)
{
    VerbAllpassChain<int> chain(14.5f, 48000.0, 32, 2);
    // 14.5 ms at 48 kHz is 696 samples, and the ring needs another block of 32 on top.
    EXPECT_GE(chain.stages[0].length, 696u + 32u);
    chain.configure({{5.6f, -2.0f}, {0.001f, 2.0f}});
    // 5.6 ms is 268.8 samples, which rounds up to 269; truncation would give 268.
    EXPECT_EQ(chain.stages[0].delay, 269);
    EXPECT_EQ(chain.stages[0].gain, -2);
    EXPECT_EQ(chain.stages[1].delay, 1) << "a delay that rounds to 0 becomes 1";
    EXPECT_EQ(VerbAllpassChain<int>::delayInSamples(0.0104166667f, 48000.0), 1);

    const auto input = randomSignal<int>(400, 5);
    std::vector<int> first(input.begin(), input.begin() + 32);
    chain.processBlock(first.data(), 32);

    // The copy is taken after one block, so the stages already hold history. If the two chains
    // shared a ring, each would overwrite the other's samples and the outputs would part. The 384
    // samples in total exceed the delay of 269, so that first block is read back too.
    VerbAllpassChain<int> copy = chain;
    for (unsigned b = 1; b < 12; ++b)
    {
        std::vector<int> x(input.begin() + 32 * b, input.begin() + 32 * b + 32), y = x;
        chain.processBlock(x.data(), 32);
        copy.processBlock(y.data(), 32);
        ASSERT_EQ(x, y) << "block " << b;
    }
}

TEST(VerbLoopDelay, ReturnsTheValuePushedDSamplesEarlier)
{
    VerbLoopDelay<int> d(70.356f, 48000.0);
    d.setDelay(70.356f);
    // 70.356 ms at 48 kHz is 3377.088 samples.
    EXPECT_EQ(d.delay, 3377);
    EXPECT_GE(d.ring->length, static_cast<unsigned>(d.delay) + 1);
    for (int n = 0; n < 10000; ++n)
    {
        const int out = d.step(n + 1);
        // Inputs start at 1, so a 0 can only be initial silence. The first value, 1, returns at n
        // = 3377.
        ASSERT_EQ(out, n >= d.delay ? n + 1 - d.delay : 0) << n;
    }
}

TEST(QRVVector, FixedCapacity)
{
    QRVVector<std::vector<int>> v;
    v.reserve(2);
    v.add(3, 1);
    v.add(1, 2);
    // The address is kept to show later that reserving did not replace the array.
    const auto* array = v.data();
    try
    {
        // The vector does not grow: going past the reserved count throws.
        v.add();
        FAIL() << "a third element must not fit";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QRVVector: init count exceeds capacity");
    }
    v.reserve(2);
    // Reserving again empties the vector even when the capacity stays the same.
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.data(), array) << "reserving the same count keeps the array";
    v.reserve(3);
    EXPECT_EQ(v.getCapacity(), 3u);
}

// The reverb's wide kernels run only where the processor has AVX2: their instructions must stay inside their one
// unit, and nothing shareable there may use them (the linker could hand a weak copy to code that runs anywhere).
TEST(VerbWideKernels, AVXStaysInsideItsUnit)
{
    const std::string unit = "VerbFloatStagesAVX2.cpp.o";
    // If the command cannot be started, the result is an empty string, and the later check on the
    // number of members then fails.
    const auto run = [](const std::string& command) {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[65536];
            std::size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, got);
            pclose(pipe);
        }
        return out;
    };
    const std::string library = ORV_DSP_LIBRARY;
    std::set<std::string> weak;
    {
        std::istringstream in(run(std::string(ORV_OBJDUMP) + " -t '" + library + "'"));
        std::string line, member;
        while (std::getline(in, line))
        {
            if (const auto pos = line.find(":     file format"); pos != std::string::npos)
                member = line.substr(0, pos);
            else if (member == unit && line.size() > 24 && line[17] == 'w' && line.find(" F ") != std::string::npos)
                weak.insert(line.substr(line.find_last_of(" \t") + 1));
        }
    }
    // An x86 instruction has at most 15 bytes, so this width keeps its bytes on one line. Without
    // addresses, a function header is just its name in angle brackets with a colon.
    std::istringstream in(run(std::string(ORV_OBJDUMP) + " -d --no-addresses --insn-width=15 '" + library + "'"));
    std::string line, member, function;
    std::set<std::string> members, offenders;
    // Guards against an empty pass: a library without any wide instructions would have no
    // offenders either.
    bool wideSeen = false;
    while (std::getline(in, line))
    {
        if (const auto pos = line.find(":     file format"); pos != std::string::npos)
        {
            member = line.substr(0, pos);
            members.insert(member);
            continue;
        }
        // Member and function stay in force for the lines that follow, until the next header.
        // Taking 3 off the length removes both brackets and the colon, so "<f>:" gives "f".
        if (line.size() > 2 && line.front() == '<' && line.back() == ':')
        {
            function = line.substr(1, line.size() - 3);
            continue;
        }
        // "\tbytes \tmnemonic operands": VEX starts with c4 or c5, EVEX with 62. A line without a mnemonic
        // carries the tail bytes of a long instruction (the sanitizers' checks make many) and starts nothing.
        const auto tab = line.find('\t');
        if (tab == std::string::npos || line.size() < tab + 3 || line.find('\t', tab + 1) == std::string::npos)
            continue;
        // The first two characters after the tab are the instruction's first byte in hex.
        const std::string prefix = line.substr(tab + 1, 2);
        // Fused instructions are a processor feature separate from AVX2, and they round once
        // instead of twice, so they could change results as well.
        const bool fused = line.find("vfmadd") != std::string::npos || line.find("vfmsub") != std::string::npos ||
                           line.find("vfnmadd") != std::string::npos || line.find("vfnmsub") != std::string::npos;
        if (prefix != "c4" && prefix != "c5" && prefix != "62")
            continue;
        // Outside the unit any of the three prefixes counts as an offence. Inside it, EVEX does
        // too, because it belongs to AVX-512 and not to AVX2.
        if (member == unit && prefix != "62" && !fused && weak.count(function) == 0)
            wideSeen = true;
        else
            offenders.insert(member + ": " + function);
    }
    // Without this check, a failed or empty disassembly would yield no offenders and look like
    // success.
    EXPECT_GT(members.size(), 3u) << "could not disassemble " << library;
    EXPECT_TRUE(wideSeen) << "no AVX instructions in " << unit;
    for (const std::string& o : offenders)
        ADD_FAILURE() << "VEX/EVEX, EVEX or fused instructions in " << o;
}
} // namespace verb_building_blocks_test
} // namespace
