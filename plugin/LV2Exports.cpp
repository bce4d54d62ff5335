// The LV2 module's two entry points. Everything behind them lives in the product
// library; only these exported symbols are compiled into the module itself.

#include "lv2/LV2Descriptors.h"

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return orvane::lv2::pluginDescriptor (index);
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        return orvane::lv2::uiDescriptor (index);
    }
}
