/*
 * Runs power-of-two FFTs on split real and imaginary arrays using FFTW, which works here on
 * interleaved data. Constructing a setup creates four plans, one aligned and one unaligned for
 * each direction, and the setup owns them until it is destroyed or moved from. A transform
 * interleaves or unpacks its input into the caller's scratch area where needed, picks a plan by
 * the alignment of the arrays, executes it, and splits the result into the outputs with the scale
 * applied on the way. Transforms are const and change only the caller's arrays, so threads can
 * share a setup if each brings its own scratch and outputs.
 */
#include "orv/vecmath/Fft.h"

#include "FftPasses.h"

#include <fftw3.h>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace orv::vecmath
{
namespace
{
// The planner keeps global state: planning and destroying plans must never run concurrently.
// Executing a plan on new arrays is safe from any thread and is not guarded.
std::mutex& plannerMutex()
{
    // A function-local static is built on first use, so setups created by static initialisers
    // elsewhere find the mutex ready.
    static std::mutex m;
    return m;
}

// Gives FFTW's single and double precision functions the same names, so that FftSetup can be
// written once. Plans travel as void* and are cast back here. Interleaved T arrays are cast to
// Complex, which is an array of two T.
template <typename T>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* malloc(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void* p) { fftwf_free(p); }
    static int alignmentOf(float* p) { return fftwf_alignment_of(p); }
    static Plan r2c(int n, float* in, Complex* out, unsigned flags) { return fftwf_plan_dft_r2c_1d(n, in, out, flags); }
    static Plan c2r(int n, Complex* in, float* out, unsigned flags) { return fftwf_plan_dft_c2r_1d(n, in, out, flags); }
    static Plan dft(int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftwf_plan_dft_1d(n, in, out, sign, flags);
    }
    static void destroy(void* p) { fftwf_destroy_plan(static_cast<Plan>(p)); }
    // Runs the plan on arrays other than those it was planned with. They must again be two
    // distinct arrays, because the plans are made out of place.
    static void executeR2c(void* p, float* in, float* out)
    {
        fftwf_execute_dft_r2c(static_cast<Plan>(p), in, reinterpret_cast<Complex*>(out));
    }
    static void executeC2r(void* p, float* in, float* out)
    {
        fftwf_execute_dft_c2r(static_cast<Plan>(p), reinterpret_cast<Complex*>(in), out);
    }
    static void executeDft(void* p, float* in, float* out)
    {
        fftwf_execute_dft(static_cast<Plan>(p), reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out));
    }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* malloc(std::size_t bytes) { return fftw_malloc(bytes); }
    static void free(void* p) { fftw_free(p); }
    static int alignmentOf(double* p) { return fftw_alignment_of(p); }
    static Plan r2c(int n, double* in, Complex* out, unsigned flags) { return fftw_plan_dft_r2c_1d(n, in, out, flags); }
    static Plan c2r(int n, Complex* in, double* out, unsigned flags) { return fftw_plan_dft_c2r_1d(n, in, out, flags); }
    static Plan dft(int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftw_plan_dft_1d(n, in, out, sign, flags);
    }
    static void destroy(void* p) { fftw_destroy_plan(static_cast<Plan>(p)); }
    static void executeR2c(void* p, double* in, double* out)
    {
        fftw_execute_dft_r2c(static_cast<Plan>(p), in, reinterpret_cast<Complex*>(out));
    }
    static void executeC2r(void* p, double* in, double* out)
    {
        fftw_execute_dft_c2r(static_cast<Plan>(p), reinterpret_cast<Complex*>(in), out);
    }
    static void executeDft(void* p, double* in, double* out)
    {
        fftw_execute_dft(static_cast<Plan>(p), reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out));
    }
};

// The values index the plans array. Each unaligned slot must directly follow its aligned twin,
// because complexTransform adds 1 to get from one to the other.
enum PlanSlot
{
    forwardAligned,
    forwardUnaligned,
    inverseAligned,
    inverseUnaligned
};

// Plans made for aligned arrays may only run on arrays of the same alignment; the unaligned twin runs anywhere.
template <typename T>
bool aligned(const T* p)
{
    // FFTW reports 0 for an address with the full alignment its vector code wants. The cast only
    // satisfies the signature.
    return Fftw<T>::alignmentOf(const_cast<T*>(p)) == 0;
}

// Owns memory from FFTW's allocator, which has the alignment the aligned plans are made for. The
// destructor also frees it when the setup's constructor throws.
template <typename T>
struct PlanningBuffer
{
    explicit PlanningBuffer(std::size_t count) : p(static_cast<T*>(Fftw<T>::malloc(count * sizeof(T))))
    {
        if (p == nullptr)
            throw std::bad_alloc();
    }
    ~PlanningBuffer() { Fftw<T>::free(p); }
    PlanningBuffer(const PlanningBuffer&) = delete;
    PlanningBuffer& operator=(const PlanningBuffer&) = delete;
    T* p;
};
} // namespace

template <typename T>
std::size_t FftSetup<T>::scratchLength(FftKind kind, std::size_t length) noexcept
{
    // A real transform of N = 8 has 5 complex bins, so it needs 10 values; a complex one needs 16
    // for 8 interleaved pairs. Each of the two scratch arrays is used up to this length.
    return kind == FftKind::real ? length + 2 : 2 * length;
}

template <typename T>
FftSetup<T>::FftSetup(unsigned log2Length, FftKind kind, FftPlanning planning) : transformKind(kind)
{
    // Checked before the shift, so an oversized exponent never reaches it or the conversion of n
    // to int.
    if (log2Length > maxLog2Length)
        throw std::length_error("FFT length too large");
    n = std::size_t(1) << log2Length;
    // A real length of 1 would have N/2 = 0 packed bins, so no plans are made for it.
    if (kind == FftKind::real && n < 2)
        return;

    using F = Fftw<T>;
    const auto count = scratchLength();
    // Planning with FFTW_MEASURE overwrites its arrays, so it works on buffers of its own and
    // never on caller data.
    PlanningBuffer<T> a(count), b(count);
    const unsigned rigour = planning == FftPlanning::measure ? FFTW_MEASURE : FFTW_ESTIMATE;
    // FFTW_UNALIGNED stops the plan from relying on alignment. These twins are always estimated,
    // even when the caller asks for measuring.
    const unsigned fallback = FFTW_ESTIMATE | FFTW_UNALIGNED;
    const int len = int(n);
    auto* ca = reinterpret_cast<typename F::Complex*>(a.p);
    auto* cb = reinterpret_cast<typename F::Complex*>(b.p);

    std::lock_guard<std::mutex> lock(plannerMutex());
    if (kind == FftKind::real)
    {
        // The forward real plans must preserve their input because realForward runs them directly
        // on the caller's const samples. The inverse ones may destroy theirs, since it is always
        // scratch.
        plans[forwardAligned] = F::r2c(len, a.p, cb, rigour | FFTW_PRESERVE_INPUT);
        plans[forwardUnaligned] = F::r2c(len, a.p, cb, fallback | FFTW_PRESERVE_INPUT);
        plans[inverseAligned] = F::c2r(len, ca, b.p, rigour | FFTW_DESTROY_INPUT);
        plans[inverseUnaligned] = F::c2r(len, ca, b.p, fallback | FFTW_DESTROY_INPUT);
    }
    else
    {
        // complexTransform feeds these plans from scratch, so they may overwrite their input too.
        plans[forwardAligned] = F::dft(len, ca, cb, FFTW_FORWARD, rigour | FFTW_DESTROY_INPUT);
        plans[forwardUnaligned] = F::dft(len, ca, cb, FFTW_FORWARD, fallback | FFTW_DESTROY_INPUT);
        plans[inverseAligned] = F::dft(len, ca, cb, FFTW_BACKWARD, rigour | FFTW_DESTROY_INPUT);
        plans[inverseUnaligned] = F::dft(len, ca, cb, FFTW_BACKWARD, fallback | FFTW_DESTROY_INPUT);
    }
    for (void* p : plans)
    {
        if (p == nullptr)
        {
            // The destructor does not run when a constructor throws, so the plans already made are
            // destroyed here. The lock is still held, and calling release() instead would try to
            // take it a second time.
            for (void*& q : plans)
                if (q != nullptr)
                    F::destroy(std::exchange(q, nullptr));
            throw std::runtime_error("FFT plan could not be created");
        }
    }
}

template <typename T>
FftSetup<T>::~FftSetup()
{
    release();
}

template <typename T>
void FftSetup<T>::release() noexcept
{
    // A setup without plans, such as one moved from, returns before touching the planner lock.
    bool any = false;
    for (void* p : plans)
        any = any || p != nullptr;
    if (!any)
        return;
    std::lock_guard<std::mutex> lock(plannerMutex());
    for (void*& p : plans)
        if (p != nullptr)
            Fftw<T>::destroy(std::exchange(p, nullptr));
}

template <typename T>
FftSetup<T>::FftSetup(FftSetup&& other) noexcept : n(other.n), transformKind(other.transformKind)
{
    // Ownership of the plans moves over, and the nulls left behind keep the other setup from
    // destroying them again.
    for (int i = 0; i < 4; ++i)
        plans[i] = std::exchange(other.plans[i], nullptr);
}

template <typename T>
FftSetup<T>& FftSetup<T>::operator=(FftSetup&& other) noexcept
{
    // Without this check, self-assignment would destroy the very plans it is meant to keep.
    if (this != &other)
    {
        release();
        n = other.n;
        transformKind = other.transformKind;
        for (int i = 0; i < 4; ++i)
            plans[i] = std::exchange(other.plans[i], nullptr);
    }
    return *this;
}

// ---- real transforms -------------------------------------------------------------------------------------
// The planner's real transform leaves N/2 + 1 interleaved complex bins; packing moves the Nyquist bin's real
// part into im[0] and doubles everything (times the caller's scale). Unpacking does the reverse, with zero
// imaginary parts for DC and Nyquist.

namespace
{
// The pointer argument only selects the overload by element type; it is never read.
const detail::PairPasses<float>& passes(const float*)
{
    return detail::floatPasses();
}

const detail::PairPasses<double>& passes(const double*)
{
    return detail::doublePasses();
}

template <typename T>
void splitPairs(const T* z, T* re, T* im, std::size_t count, T factor) noexcept
{
    passes(z).split(z, re, im, count, factor);
}

template <typename T>
void joinPairs(const T* re, const T* im, T* z, std::size_t count, T factor) noexcept
{
    passes(z).join(re, im, z, count, factor);
}

// Choose the passes while the library loads, so that no audio thread ever runs the one-time initialisation.
[[maybe_unused]] const bool passesChosen = (detail::floatPasses(), detail::doublePasses(), true);

// bins: N/2 + 1 interleaved complex values from the planner; re, im: N/2 packed values.
template <typename T>
void pack(const T* bins, std::size_t half, T* re, T* im, T factor) noexcept
{
    const T dc = bins[0] * factor;
    // With N = 8, half is 4 and bins[8] is the real part of bin 4, the one bin that has no place
    // among the four packed values.
    const T nyquist = bins[2 * half] * factor;
    splitPairs(bins, re, im, half, factor);
    // These two writes must follow the split, which has just stored bins[1], the imaginary part of
    // DC, in im[0].
    re[0] = dc;
    im[0] = nyquist;
}

template <typename T>
void unpack(const T* re, const T* im, std::size_t half, T* bins, T factor) noexcept
{
    // The join puts the packed Nyquist value im[0] into bins[1], so that entry is cleared
    // afterwards and the value goes to the last bin instead. bins must hold 2 * half + 2 values.
    joinPairs(re, im, bins, half, factor);
    bins[1] = 0;
    bins[2 * half] = im[0] * factor;
    bins[2 * half + 1] = 0;
}
} // namespace

template <typename T>
void FftSetup<T>::realForward(const T* x, T* re, T* im, T scale, SplitPointers<T> scratch) const noexcept
{
    if (!runs(FftKind::real))
        return;
    T* in = const_cast<T*>(x); // the plan preserves its input
    const bool fast = aligned(in) && aligned(scratch.re);
    Fftw<T>::executeR2c(plans[fast ? forwardAligned : forwardUnaligned], in, scratch.re);
    // Four samples of 1 with scale 1 sum to 4, and the packed format's doubling makes re[0] = 8.
    pack(scratch.re, n / 2, re, im, T(2) * scale);
}

template <typename T>
void FftSetup<T>::realForwardSplit(const T* evenIn, const T* oddIn, T* re, T* im, T scale,
                                   SplitPointers<T> scratch) const noexcept
{
    if (!runs(FftKind::real))
        return;
    const std::size_t half = n / 2;
    // Rebuilds the signal as even[0], odd[0], even[1], odd[1] and so on in scratch.im. The inputs
    // are fully read before any output is written, so the outputs may reuse their arrays.
    joinPairs(evenIn, oddIn, scratch.im, half, T(1));
    const bool fast = aligned(scratch.im) && aligned(scratch.re);
    Fftw<T>::executeR2c(plans[fast ? forwardAligned : forwardUnaligned], scratch.im, scratch.re);
    pack(scratch.re, half, re, im, T(2) * scale);
}

template <typename T>
void FftSetup<T>::realInverse(const T* re, const T* im, T* x, T scale, SplitPointers<T> scratch) const noexcept
{
    if (!runs(FftKind::real))
        return;
    // The inverse plan destroys its input, so the bins are built in scratch and re and im stay
    // intact. Neither direction normalises: forward and then inverse, both with scale 1, multiply
    // the signal by 2N, so N = 4 needs a total scale of 1/8.
    unpack(re, im, n / 2, scratch.re, scale);
    const bool fast = aligned(scratch.re) && aligned(x);
    Fftw<T>::executeC2r(plans[fast ? inverseAligned : inverseUnaligned], scratch.re, x);
}

template <typename T>
void FftSetup<T>::realInverseSplit(const T* re, const T* im, T* evenOut, T* oddOut, T scale,
                                   SplitPointers<T> scratch) const noexcept
{
    if (!runs(FftKind::real))
        return;
    const std::size_t half = n / 2;
    unpack(re, im, half, scratch.re, scale);
    const bool fast = aligned(scratch.re) && aligned(scratch.im);
    Fftw<T>::executeC2r(plans[fast ? inverseAligned : inverseUnaligned], scratch.re, scratch.im);
    // The scale was already applied while unpacking, so this split uses a factor of 1.
    splitPairs(scratch.im, evenOut, oddOut, half, T(1));
}

// ---- complex transforms ----------------------------------------------------------------------------------
// The planner's fastest code works on interleaved complex data, so split data is interleaved into the scratch
// area, transformed there and split back out (with the scale) to the outputs.

template <typename T>
void FftSetup<T>::complexTransform(FftDirection direction, const T* inRe, const T* inIm, T* outRe, T* outIm,
                                   T scale, SplitPointers<T> scratch) const noexcept
{
    if (!runs(FftKind::complex))
        return;
    // From here on only scratch is read, so the outputs may be the input arrays.
    joinPairs(inRe, inIm, scratch.re, n, T(1));
    const bool fast = aligned(scratch.re) && aligned(scratch.im);
    // An inverse transform on unaligned scratch gives 2 + 1 = 3, which is inverseUnaligned.
    const int slot = (direction == FftDirection::forward ? forwardAligned : inverseAligned) + (fast ? 0 : 1);
    Fftw<T>::executeDft(plans[slot], scratch.re, scratch.im);
    splitPairs(scratch.im, outRe, outIm, n, scale);
}

// The member definitions are in this file, so these are the only element types other files can
// link against.
template class FftSetup<float>;
template class FftSetup<double>;
} // namespace orv::vecmath
