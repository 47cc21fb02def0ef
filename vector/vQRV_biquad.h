#pragma once

#include "vector/QRVArray.h"

#include <memory>

// Cascaded second-order sections in transposed direct form II. A cascade has room for a fixed maximum of
// sections, of which the first numSections are active; it filters in place a block at a time through the
// kernel or one sample at a time. Coefficients arrive as doubles, five per section (b0, b1, b2, a1, a2, with
// a0 divided out), and are stored six per section (b0, b1, b2, 1, a1, a2), the layout the kernel reads.
namespace vQRV_biquad
{
template <typename T>
class Biquad
{
public:
    Biquad() = default;
    explicit Biquad(unsigned maxSections);
    Biquad(const Biquad& other);
    Biquad& operator=(const Biquad& other);
    virtual ~Biquad();

    // All states to zero; coefficients and counts stay.
    virtual void clear();
    // Zero states, then the other cascade's current states.
    virtual void copyDelays(const Biquad& other);
    // The 2 × numSections states, or 2 × maxSections zeros when no section is active.
    virtual void getDelays(T* out) const;
    // The 2 × numSections states from in, for a caller that carried them itself for a while.
    void setDelays(const T* in)
    {
        for (unsigned i = 0; i < 2 * numSections; ++i)
            delays[i] = in[i];
    }
    virtual void process(T* x, unsigned n);
    // Activates k sections from c (5 per section) without allocating. A change of k zeroes the states of
    // sections k and up; states of sections that stay active are kept. Throws std::length_error when k
    // exceeds the maximum.
    virtual void setCoefficients(unsigned k, const double* c);
    virtual void processSample(T* x);
    // The per-sample filter over a run in place, a section at a time with its states held in registers; the
    // same values as n calls of processSample.
    void filterRun(T* x, unsigned n)
    {
        for (unsigned j = 0; j < numSections; ++j)
        {
            const T* c = coefficients.data() + 6 * j;
            const T b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[4], a2 = c[5];
            T s0 = delays[2 * j];
            T s1 = delays[2 * j + 1];
            for (unsigned i = 0; i < n; ++i)
            {
                const T u = x[i];
                const T y = b0 * u + s0;
                s0 = (b1 * u + s1) - a1 * y;
                s1 = b2 * u - a2 * y;
                x[i] = y;
            }
            delays[2 * j] = s0;
            delays[2 * j + 1] = s1;
        }
    }

    // Two cascades over runs of one length, in step: their recursions are independent, so interleaving them
    // fills the time each one waits for its own last result. The same values as a.filterRun and b.filterRun.
    static void filterRunPair(Biquad& a, T* xa, Biquad& b, T* xb, unsigned n)
    {
        if (a.numSections != b.numSections)
        {
            a.filterRun(xa, n);
            b.filterRun(xb, n);
            return;
        }
        for (unsigned j = 0; j < a.numSections; ++j)
        {
            const T* ca = a.coefficients.data() + 6 * j;
            const T* cb = b.coefficients.data() + 6 * j;
            const T a0 = ca[0], a1 = ca[1], a2 = ca[2], a4 = ca[4], a5 = ca[5];
            const T b0 = cb[0], b1 = cb[1], b2 = cb[2], b4 = cb[4], b5 = cb[5];
            T sa0 = a.delays[2 * j], sa1 = a.delays[2 * j + 1];
            T sb0 = b.delays[2 * j], sb1 = b.delays[2 * j + 1];
            for (unsigned i = 0; i < n; ++i)
            {
                const T ua = xa[i];
                const T ub = xb[i];
                const T ya = a0 * ua + sa0;
                const T yb = b0 * ub + sb0;
                sa0 = (a1 * ua + sa1) - a4 * ya;
                sb0 = (b1 * ub + sb1) - b4 * yb;
                sa1 = a2 * ua - a5 * ya;
                sb1 = b2 * ub - b5 * yb;
                xa[i] = ya;
                xb[i] = yb;
            }
            a.delays[2 * j] = sa0;
            a.delays[2 * j + 1] = sa1;
            b.delays[2 * j] = sb0;
            b.delays[2 * j + 1] = sb1;
        }
    }

    // Two cascades through the kernel in step, both lanes of one vector, where the section counts agree: the
    // values of a.process and b.process, in about the time of one of them (each recursion waits on its own
    // last result, so a second one fills the wait).
    static void processPair(Biquad& a, T* xa, Biquad& b, T* xb, unsigned n);
    // Two pairs of cascades in step in one vector: false, having done nothing, unless each pair has one section
    // count (1 to 4) and the running kernel allows it.
    static bool processFour(Biquad* const* cascades, T* const* x, unsigned n);

    // The 2 x numSections states in place, for a kernel operation that filters beside other work.
    T* delayData() { return delays.data(); }
    unsigned getDelayLength() const { return 2 * numSections; }
    unsigned getMaxDelayLength() const { return 2 * maxSections; }
    unsigned getNumSections() const { return numSections; }
    unsigned getMaxSections() const { return maxSections; }
    const T* getCoefficients() const { return coefficients.data(); }

protected:
    unsigned maxSections = 0;
    unsigned numSections = 0;
    QRVArray<T> coefficients;
    QRVArray<T> delays;
};

// The cascade driven sample by sample.
template <typename T>
class Scalar : public Biquad<T>
{
public:
    using Biquad<T>::Biquad;
    void processSample(T* x) override;
};

// The cascade driven block by block.
template <typename T>
class Vectorized : public Biquad<T>
{
public:
    Vectorized();
    explicit Vectorized(unsigned maxSections);
    Vectorized(const Vectorized& other);
    Vectorized& operator=(const Vectorized& other);
    ~Vectorized() override;

    void clear() override;
    void copyDelays(const Biquad<T>& other) override;
    void getDelays(T* out) const override;
    void process(T* x, unsigned n) override;
    void setCoefficients(unsigned k, const double* c) override;

private:
    // Reserved per-cascade workspace; nothing reads it yet.
    struct Workspace
    {
    };
    std::unique_ptr<Workspace> workspace;
};

extern template class Biquad<float>;
extern template class Biquad<double>;
extern template class Scalar<float>;
extern template class Scalar<double>;
extern template class Vectorized<float>;
extern template class Vectorized<double>;
} // namespace vQRV_biquad

// The kernel's block filter on bare arrays: 6 coefficients and 2 states per section.
void vQRV_vBiquadProcess(float* x, unsigned n, const float* coefficients, float* delays, unsigned numSections);
void vQRV_vBiquadProcess(double* x, unsigned n, const double* coefficients, double* delays, unsigned numSections);
// Four float cascades in step, the first two of one section count and the last two of another (1 to 4 each): the
// values of four vQRV_vBiquadProcess calls. False, having done nothing, where the counts or the running kernel
// do not allow it.
bool vQRV_vBiquadProcessFour(float* const* x, unsigned n, const float* const* coefficients, float* const* delays,
                             const unsigned* sections);
// Two float cascades of the same section count in step: the values of two vQRV_vBiquadProcess calls.
void vQRV_vBiquadProcessPair(float* x0, float* x1, unsigned n, const float* coefficients0, float* delays0,
                             const float* coefficients1, float* delays1, unsigned numSections);
