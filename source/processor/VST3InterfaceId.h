#pragma once

#include <array>
#include <cstring>

namespace orvane::vst3
{
    /** A 16-byte VST3 interface or class identifier, in the SDK's non-COM byte order
        (each of its four 32-bit words most significant byte first), as it is compared.
        Spelt out here rather than taken from the SDK, whose identifiers are defined
        only inside the framework's VST3 wrapper. */
    using InterfaceId = std::array<unsigned char, 16>;

    /** True when queriedId is not null and its 16 bytes equal the identifier. */
    inline bool matches (const char* queriedId, const InterfaceId& id) noexcept
    {
        return queriedId != nullptr && std::memcmp (queriedId, id.data(), id.size()) == 0;
    }

    /** Steinberg::FUnknown. */
    inline constexpr InterfaceId funknownId { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };

    /** Steinberg::IPluginBase. */
    inline constexpr InterfaceId pluginBaseId { 0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                                0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25 };

    /** Steinberg::Vst::IEditController. */
    inline constexpr InterfaceId editControllerId { 0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
                                                    0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E };

    /** Steinberg::Vst::IAudioProcessor. */
    inline constexpr InterfaceId audioProcessorId { 0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C,
                                                    0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D };

    /** Presonus::IGainReductionInfo. */
    inline constexpr InterfaceId gainReductionInfoId { 0x8E, 0x3C, 0x29, 0x2C, 0x95, 0x92, 0x4F, 0x9D,
                                                       0xB2, 0x59, 0x0B, 0x1E, 0x10, 0x0E, 0x41, 0x98 };

    /** Steinberg::Vst::IComponentHandler. */
    inline constexpr InterfaceId componentHandlerId { 0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
                                                      0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6 };
} // namespace orvane::vst3
