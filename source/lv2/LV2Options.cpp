/*
 * Finds an instance-context option by its mapped key and returns it as an integer, reading the
 * payload by declared atom type and byte size together. Integer payloads of 4 or 8 bytes are read
 * directly. Float and double payloads are rounded, and only finite values under 1e12 in magnitude
 * are kept. A null list, no match, or any other type or size gives nullopt.
 */
#include "lv2/LV2Options.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>

namespace orvane::lv2
{
    namespace
    {
        // memcpy avoids reading through a possibly misaligned pointer, since option values promise
        // no alignment.
        template <typename T>
        T readUnaligned (const void* data)
        {
            T value;
            std::memcpy (&value, data, sizeof (T));
            return value;
        }
    } // namespace

    LV2Options::LV2Options (const LV2_Options_Option* optionsIn, const LV2_URID_Map& mapIn)
        : options (optionsIn), map (mapIn)
    {
    }

    std::optional<int64_t> LV2Options::integer (const char* keyUri) const
    {
        if (options == nullptr)
            return std::nullopt;

        const auto key = map.map (map.handle, keyUri);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);
        const auto longType = map.map (map.handle, LV2_ATOM__Long);
        const auto floatType = map.map (map.handle, LV2_ATOM__Float);
        const auto doubleType = map.map (map.handle, LV2_ATOM__Double);

        // The list ends at an entry with both key zero and value null.
        for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        {
            // The first matching instance option decides: if its type is unreadable, the result is
            // nullopt and no later entry is tried.
            if (option->key != key || option->value == nullptr || option->context != LV2_OPTIONS_INSTANCE)
                continue;

            const bool integerType = option->type == intType || option->type == longType;
            const bool floatingType = option->type == floatType || option->type == doubleType;

            if (integerType && option->size == sizeof (int32_t))
                return readUnaligned<int32_t> (option->value);

            if (integerType && option->size == sizeof (int64_t))
                return readUnaligned<int64_t> (option->value);

            double value = NAN;

            if (floatingType && option->size == sizeof (float))
                value = static_cast<double> (readUnaligned<float> (option->value));
            else if (floatingType && option->size == sizeof (double))
                value = readUnaligned<double> (option->value);

            constexpr double largestSensible = 1.0e12;

            // NaN, left when neither float branch read a value, fails isfinite, so other types end
            // in nullopt. Example: a float of 4096.4 rounds to 4096.
            if (std::isfinite (value) && std::abs (value) < largestSensible)
                return static_cast<int64_t> (std::llround (value));

            return std::nullopt;
        }

        return std::nullopt;
    }
} // namespace orvane::lv2
