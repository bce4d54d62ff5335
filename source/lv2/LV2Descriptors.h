#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>

namespace orvane::lv2
{
    /** The module's plug-ins for the host's lv2_descriptor(): 0 the stereo one,
        1 the mono one, null after that. */
    const LV2_Descriptor* pluginDescriptor (uint32_t index);

    /** The module's interfaces for the host's lv2ui_descriptor(): 0 the editor,
        null after that. */
    const LV2UI_Descriptor* uiDescriptor (uint32_t index);
} // namespace orvane::lv2
