#pragma once

#include "dsp/QRVAudioBuffer.h"

#include <memory>

// Base of every meter record; a delivery function casts it to the kind its meter was registered with.
struct MeterData
{
    virtual ~MeterData() = default;
};

namespace SharedMeterTypes
{
template <typename T>
struct DataArray : MeterData
{
    explicit DataArray(unsigned floatCapacity) : capacity(floatCapacity), data(new T[floatCapacity]()) {}

    unsigned capacity;
    std::unique_ptr<T[]> data;
    unsigned count = 0;
};

template <typename T>
struct DataPoint : MeterData
{
    T value {};
};

template <typename T>
struct QRVAudioBufferMeter : MeterData
{
    QRVAudioBufferMeter(unsigned channels, unsigned sampleCapacity) : buffer(channels) { buffer.allocate(sampleCapacity); }

    QRVAudioBuffer buffer;
    unsigned count = 0;
};
} // namespace SharedMeterTypes
