// The library must run on every x86-64 processor up to the moment the kernel is chosen, and each kernel's
// instructions must stay inside it. A function outside the kernel units that uses VEX or EVEX encoded
// instructions, or a weak (shareable) function inside them that does, would let the linker or the loader run
// AVX code on a processor without it.
//
// The AVX-512 kernel may use AVX-512 Foundation only: an EVEX-encoded instruction without a 512-bit register
// (a 128- or 256-bit vector operation, or a scalar one in registers 16 to 31) would need more than that.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace instruction_set_test
{
const std::set<std::string> kernelUnits{"QRVSSE41.cpp.o", "QRVAVX.cpp.o", "QRVAVXFMA.cpp.o", "QRVAVX2FMA.cpp.o",
                                        "QRVAVX512F.cpp.o"};

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// Object file name from a line "name.o:     file format elf64-x86-64".
bool memberHeader(const std::string& line, std::string& member)
{
    const auto pos = line.find(":     file format");
    if (pos == std::string::npos)
        return false;
    member = line.substr(0, pos);
    return true;
}

std::map<std::string, std::set<std::string>> weakFunctions(const std::string& library)
{
    std::map<std::string, std::set<std::string>> result;
    std::istringstream in(runCommand(std::string(ORV_OBJDUMP) + " -t '" + library + "'"));
    std::string line, member;
    while (std::getline(in, line))
    {
        if (memberHeader(line, member))
            continue;
        if (line.size() > 24 && line[17] == 'w' && line.find(" F ") != std::string::npos)
            result[member].insert(line.substr(line.find_last_of(" \t") + 1));
    }
    return result;
}

TEST(InstructionSets, AVXStaysInsideTheKernelUnits)
{
    const std::string library = ORV_VECTOR_LIBRARY;
    const auto weak = weakFunctions(library);
    std::istringstream in(runCommand(std::string(ORV_OBJDUMP) + " -d --no-addresses '" + library + "'"));
    std::string line, member, function;
    int members = 0, kernelMembers = 0;
    std::set<std::string> offenders;
    while (std::getline(in, line))
    {
        if (memberHeader(line, member))
        {
            ++members;
            kernelMembers += kernelUnits.count(member) ? 1 : 0;
            continue;
        }
        if (line.size() > 2 && line.front() == '<' && line.back() == ':')
        {
            function = line.substr(1, line.size() - 3);
            continue;
        }
        // Instruction lines: "\tbytes \tmnemonic operands"; continuation lines carry bytes only.
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 3 || fields[1].size() < 2)
            continue;
        const std::string prefix = fields[1].substr(0, 2);
        if (prefix != "c4" && prefix != "c5" && prefix != "62")
            continue;
        const bool inKernel = kernelUnits.count(member) != 0;
        const auto w = weak.find(member);
        const bool isWeak = w != weak.end() && w->second.count(function) != 0;
        if (!inKernel || isWeak)
            offenders.insert(member + ": " + function + (isWeak ? " (weak)" : ""));
    }
    EXPECT_GT(members, 3) << "could not disassemble " << library;
    EXPECT_GE(kernelMembers, 1) << "no kernel unit found in " << library;
    for (const std::string& o : offenders)
        ADD_FAILURE() << "VEX/EVEX instructions in " << o;
}

// Instructions AVX added over SSE4.2 are all VEX encoded; AVX2 adds 256-bit integer work, gathers, cross-lane
// permutes, variable shifts and broadcasts from a register.
bool isAVX2(const std::string& mnemonic, const std::string& operands)
{
    static const char* const only[] = {"vpbroadcast", "vperm2i128", "vpermd", "vpermq", "vpermps", "vpermpd",
                                       "vinserti128", "vextracti128", "vpblendd", "vpmaskmov", "vpsllv", "vpsrlv",
                                       "vpsrav", "vgather", "vpgather", "vbroadcasti128"};
    for (const char* m : only)
        if (mnemonic.rfind(m, 0) == 0)
            return true;
    const bool ymm = operands.find("%ymm") != std::string::npos;
    if ((mnemonic == "vbroadcastss" || mnemonic == "vbroadcastsd") && operands.rfind("%xmm", 0) == 0)
        return true;
    if (mnemonic == "vmovntdqa" || mnemonic == "vmpsadbw")
        return ymm;
    const bool avx1Ymm = mnemonic == "vptest" || mnemonic == "vpermilps" || mnemonic == "vpermilpd" || mnemonic == "vperm2f128";
    return ymm && mnemonic.rfind("vp", 0) == 0 && !avx1Ymm;
}

bool isFMA(const std::string& mnemonic)
{
    for (const char* m : {"vfmadd", "vfmsub", "vfnmadd", "vfnmsub"})
        if (mnemonic.rfind(m, 0) == 0)
            return true;
    return false;
}

// Each kernel must run on the processors its selection level admits: the SSE4.1 kernel where AVX is missing,
// the AVX kernel where FMA3 and AVX2 are, the AVX-with-FMA kernel where AVX2 is, and none but the AVX-512
// kernel where AVX-512 is (that one is held to AVX-512 Foundation below).
TEST(InstructionSets, EachKernelUnitStaysInItsSet)
{
    struct Instruction
    {
        std::string prefix, mnemonic, operands;
    };
    struct Unit
    {
        const char* member;
        std::function<bool(const Instruction&)> outside;
    };
    const auto evex = [](const Instruction& i) { return i.prefix == "62"; };
    const Unit units[] = {
        {"QRVSSE41.cpp.o", [](const Instruction& i) { return i.prefix == "c4" || i.prefix == "c5" || i.prefix == "62"; }},
        {"QRVAVX.cpp.o", [=](const Instruction& i) { return evex(i) || isAVX2(i.mnemonic, i.operands) || isFMA(i.mnemonic); }},
        {"QRVAVXFMA.cpp.o", [=](const Instruction& i) { return evex(i) || isAVX2(i.mnemonic, i.operands); }},
        {"QRVAVX2FMA.cpp.o", evex},
    };
    std::istringstream in(runCommand(std::string(ORV_OBJDUMP) + " -d --no-addresses '" + ORV_VECTOR_LIBRARY + "'"));
    std::string line, member, function;
    std::map<std::string, int> instructions;
    std::set<std::string> offenders;
    while (std::getline(in, line))
    {
        if (memberHeader(line, member))
            continue;
        if (line.size() > 2 && line.front() == '<' && line.back() == ':')
        {
            function = line.substr(1, line.size() - 3);
            continue;
        }
        const Unit* unit = nullptr;
        for (const Unit& u : units)
            unit = member == u.member ? &u : unit;
        if (unit == nullptr)
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 3 || fields[1].size() < 2)
            continue;
        ++instructions[member];
        Instruction instruction{fields[1].substr(0, 2), {}, {}};
        std::istringstream words(fields[2]);
        words >> instruction.mnemonic >> instruction.operands;
        if (unit->outside(instruction))
            offenders.insert(member + ": " + function + ": " + fields[2]);
    }
    for (const Unit& u : units)
        EXPECT_GT(instructions[u.member], 1000) << "too little code found for " << u.member;
    int shown = 0;
    for (const std::string& o : offenders)
        if (shown++ < 20)
            ADD_FAILURE() << "instruction outside the unit's set in " << o;
}

TEST(InstructionSets, EVEXOnlyOnFullWidthRegisters)
{
    const std::string library = ORV_VECTOR_LIBRARY;
    std::istringstream in(runCommand(std::string(ORV_OBJDUMP) + " -d --no-addresses '" + library + "'"));
    std::string line, member, function;
    int evex = 0;
    std::set<std::string> offenders;
    while (std::getline(in, line))
    {
        if (memberHeader(line, member))
            continue;
        if (line.size() > 2 && line.front() == '<' && line.back() == ':')
        {
            function = line.substr(1, line.size() - 3);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 3 || fields[1].substr(0, 2) != "62")
            continue;
        ++evex;
        const std::string& text = fields[2];
        if (text.find("%zmm") == std::string::npos &&
            (text.find("%xmm") != std::string::npos || text.find("%ymm") != std::string::npos))
            offenders.insert(member + ": " + function + ": " + text);
    }
    EXPECT_GT(evex, 0) << "no AVX-512 code found in " << library;
    int shown = 0;
    for (const std::string& o : offenders)
        if (shown++ < 20)
            ADD_FAILURE() << "EVEX instruction without a 512-bit register in " << o;
}
} // namespace instruction_set_test
} // namespace
