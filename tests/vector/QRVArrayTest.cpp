/*
 * Checks the storage rules of QRVArray: what an empty array looks like, how constructors fill
 * elements, when at() throws, and when assignment keeps its buffer. Two helpers serve several
 * tests, one comparing the data address with the alignment reported at run time, the other
 * requiring an empty array to have a null pointer and equal iterators.
 */
#include "vector/QRVArray.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
namespace qrv_array_test
{
template <typename T>
bool isAligned(const QRVArray<T>& a)
{
    return reinterpret_cast<std::uintptr_t>(a.data()) % vQRV_alignment() == 0;
}

template <typename T>
void expectEmpty(const QRVArray<T>& a, const char* what)
{
    EXPECT_EQ(a.size(), 0u) << what;
    EXPECT_EQ(a.data(), nullptr) << what;
    EXPECT_TRUE(a.empty()) << what;
    EXPECT_EQ(a.begin(), a.end()) << what;
}

TEST(QRVArray, ZeroLengthArraysOwnNothing)
{
    expectEmpty(QRVArray<float>(), "default");
    expectEmpty(QRVArray<float>(0, true), "zeroed");
    expectEmpty(QRVArray<float>(0, 1.0f), "filled");
    expectEmpty(QRVArray<double>(QRVArray<double>()), "copy of empty");

    QRVArray<float> a(8, true);
    a.freeArray();
    expectEmpty(a, "after freeArray");
    QRVArray<int> b(8, 3);
    // Asking for zero elements returns 1 and leaves the array empty, although it held 8 before; a
    // successful allocation returns 0.
    EXPECT_EQ(b.allocateArray(0), 1);
    expectEmpty(b, "after allocateArray(0)");
    EXPECT_EQ(b.allocateArray(10), 0);
    EXPECT_EQ(b.size(), 10u);
    EXPECT_TRUE(isAligned(b));
}

TEST(QRVArray, ValueConstructorsFillEveryElementOfEachType)
{
    // None of these six lengths is a multiple of 4, so the loops also cover elements left over
    // after groups of 4 or 8.
    const QRVArray<float> f(37, 0.25f);
    const QRVArray<double> d(5, -1.5);
    const QRVArray<int> i(5, 7);
    const QRVArray<unsigned int> u(6, 4000000000u);
    const QRVArray<char> c(3, 'a');
    const QRVArray<short> s(9, -2);
    for (float v : f)
        EXPECT_EQ(v, 0.25f);
    for (double v : d)
        EXPECT_EQ(v, -1.5);
    for (int v : i)
        EXPECT_EQ(v, 7);
    for (unsigned v : u)
        EXPECT_EQ(v, 4000000000u);
    EXPECT_EQ(std::string(c.begin(), c.end()), "aaa");
    for (short v : s)
        EXPECT_EQ(v, -2);
    EXPECT_EQ(s.size(), 9u);
    EXPECT_TRUE(isAligned(f) && isAligned(d) && isAligned(i) && isAligned(u) && isAligned(c) && isAligned(s));

    // The bool selects zeroing; taken as a fill value, true would give 1.0.
    const QRVArray<double> z(16, true);
    for (double v : z)
        EXPECT_EQ(v, 0.0);
}

TEST(QRVArray, AtChecksTheIndex)
{
    QRVArray<float> a(4, 2.0f);
    a[3] = 9.0f;
    EXPECT_EQ(a.at(3), 9.0f);
    EXPECT_EQ(a.back(), 9.0f);
    EXPECT_EQ(a.front(), 2.0f);
    // Both the type and the exact text must match. No exception gives false, and one of another
    // type escapes and fails the test.
    const auto throwsOutOfRange = [](auto&& f) {
        try
        {
            f();
        }
        catch (const std::out_of_range& e)
        {
            return std::string(e.what()) == "QRVArray::at() : index is out of range";
        }
        return false;
    };
    EXPECT_TRUE(throwsOutOfRange([&] { (void)a.at(4); }));
    // The low 32 bits are 3, a valid index here, so a truncated index would not throw.
    EXPECT_TRUE(throwsOutOfRange([&] { (void)a.at(0x100000003ul); })) << "index compared in 64 bits";
    const QRVArray<float> empty;
    EXPECT_TRUE(throwsOutOfRange([&] { (void)empty.at(0); }));
}

TEST(QRVArray, CopiesAreDeepAndAssignmentKeepsTheBufferWhenSizesMatch)
{
    QRVArray<float> a(8, 1.0f);
    QRVArray<float> copy(a);
    EXPECT_NE(copy.data(), a.data());
    copy[0] = 5.0f;
    EXPECT_EQ(a[0], 1.0f);

    // With equal sizes the elements are copied into the existing buffer, even from a temporary, so
    // pointers obtained earlier stay valid.
    const float* const kept = copy.data();
    copy = QRVArray<float>(8, 3.0f);
    EXPECT_EQ(copy.data(), kept);
    EXPECT_EQ(copy[7], 3.0f);

    copy = QRVArray<float>(4, 6.0f);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy[3], 6.0f);
    EXPECT_TRUE(isAligned(copy));

    copy = QRVArray<float>();
    expectEmpty(copy, "after assigning an empty array");

    // Self-assignment must leave the elements intact.
    a = a;
    EXPECT_EQ(a[7], 1.0f);

    // Unlike std::vector::clear, this zeroes the elements and keeps the size.
    a.clear();
    EXPECT_EQ(a.size(), 8u);
    for (float v : a)
        EXPECT_EQ(v, 0.0f);
    a.fill(-4.0f);
    EXPECT_EQ(a[5], -4.0f);
}
} // namespace qrv_array_test
} // namespace
