#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class QRVPublicDSP;

// How parameters drive each other. A parameter's links are the parameters it drives; its reverse links
// the parameters that drive it.
class KDJMetaParameter
{
public:
    // (normalised value, previous real value), exchanged as one word.
    struct LinkValue
    {
        float normalised = 0.0f;
        float previous = 0.0f;
    };

    KDJMetaParameter(unsigned parameterIndex, bool inverted, float normalised);
    virtual ~KDJMetaParameter() = default;

    KDJMetaParameter(const KDJMetaParameter&) = delete;
    KDJMetaParameter& operator=(const KDJMetaParameter&) = delete;

    virtual void setValueFromLink(float normalised, bool notify) = 0;
    // The linked parameter with the given index changed.
    virtual void linkedParameterChanged(unsigned changedIndex) = 0;

    // Enters this parameter into the reverse links of every parameter it links to.
    void registerReverseLinks();

    LinkValue getLinkValue() const { return unpack(linkValue.load()); }
    LinkValue exchangeLinkValue(LinkValue v) { return unpack(linkValue.exchange(pack(v))); }

    const unsigned metaIndex;
    const bool invert;
    int linkKind = 0;
    std::map<unsigned, KDJMetaParameter*> links;
    std::map<unsigned, KDJMetaParameter*> reverseLinks;
    std::atomic<bool> linkEnabled {true};
    // Filled when the processor builds a DSP facade.
    std::weak_ptr<QRVPublicDSP> dspFacade;

protected:
    static std::uint64_t pack(LinkValue v)
    {
        return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v.normalised))
             | (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v.previous)) << 32);
    }

    static LinkValue unpack(std::uint64_t word)
    {
        return {std::bit_cast<float>(static_cast<std::uint32_t>(word)), std::bit_cast<float>(static_cast<std::uint32_t>(word >> 32))};
    }

private:
    std::atomic<std::uint64_t> linkValue;
};
