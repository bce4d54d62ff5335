#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace orvane::lv2
{
    /** The data of the feature named uri in a host's null-terminated feature
        list (which may itself be null), or null when the host offers none. */
    inline const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept
    {
        if (features == nullptr)
            return nullptr;

        for (auto* const* feature = features; *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;

        return nullptr;
    }
} // namespace orvane::lv2
