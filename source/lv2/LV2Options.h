#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

namespace orvane::lv2
{
    /**
        Reads the numbers hosts pass as LV2 options.

        Hosts disagree on how wide an integer option is: most pass a 4-byte
        atom:Int, some an 8-byte one, some an atom:Long, a few a float. A value is
        read by its declared atom type and by its size together, and anything that
        cannot be read is reported as missing rather than guessed.
    */
    class LV2Options
    {
    public:
        /** Reads the option list the host passed (may be null), mapping URIs with map. */
        LV2Options (const LV2_Options_Option* options, const LV2_URID_Map& map);

        /** The value of the instance option keyUri as an integer, when
            present and of an integer or floating-point atom type of 4 or 8 bytes. */
        std::optional<int64_t> integer (const char* keyUri) const;

    private:
        const LV2_Options_Option* options;
        const LV2_URID_Map& map;
    };
} // namespace orvane::lv2
