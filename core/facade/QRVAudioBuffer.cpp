/*
 * Gives each channel its own zeroed, 64-byte-aligned block, held in `storage` while `channels`
 * keeps the raw pointers.
 */
#include "QRVAudioBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Wide enough for every vector kernel.
constexpr std::size_t alignment = 64;
} // namespace

void QRVAudioBuffer::FreeAligned::operator()(float* p) const
{
    std::free(p);
}

QRVAudioBuffer::QRVAudioBuffer(int numChannels) : channels(static_cast<std::size_t>(numChannels > 0 ? numChannels : 0), nullptr) {}

void QRVAudioBuffer::allocate(int length)
{
    const auto samples = static_cast<std::size_t>(length > 0 ? length : 0);
    // std::aligned_alloc wants a multiple of the alignment: 100 samples are 400 bytes, rounded up
    // to 448.
    const auto bytes = ((samples * sizeof(float) + alignment - 1) / alignment) * alignment;
    // Frees the earlier blocks, so pointers fetched before this call dangle.
    storage.clear();
    for (auto& channel : channels)
    {
        auto* p = static_cast<float*>(std::aligned_alloc(alignment, bytes > 0 ? bytes : alignment));
        if (p == nullptr)
            throw std::bad_alloc();
        std::memset(p, 0, bytes > 0 ? bytes : alignment);
        storage.emplace_back(p);
        channel = p;
    }
    numSamples = static_cast<int>(samples);
}
