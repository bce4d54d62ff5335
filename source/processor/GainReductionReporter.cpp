#include "processor/GainReductionReporter.h"

#include "processor/VST3InterfaceId.h"

GainReductionReporter::GainReductionReporter (std::shared_ptr<MeterState> meters) : meterState (std::move (meters))
{
}

GainReductionReporter::~GainReductionReporter() = default;

Steinberg::tresult PLUGIN_API GainReductionReporter::queryInterface (const Steinberg::TUID queriedId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kNoInterface;

    if (orvane::vst3::matches (queriedId, orvane::vst3::funknownId) || orvane::vst3::matches (queriedId, orvane::vst3::gainReductionInfoId))
    {
        addRef();
        *obj = static_cast<Presonus::IGainReductionInfo*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

double PLUGIN_API GainReductionReporter::getGainReductionValueInDb()
{
    if (meterState == nullptr)
        return 0.0;

    return -static_cast<double> (meterState->grDb.load());
}
