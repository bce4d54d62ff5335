#include "processor/ParameterEdit.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
    namespace
    {
        // A value that went through the parameter's range and back may differ in
        // the last bits from the one asked for: that is no change to a host.
        bool changes (const juce::RangedAudioParameter& parameter, float value)
        {
            return std::abs (parameter.getValue() - value) > 1.0e-6f;
        }
    } // namespace

    void ParameterEdit::set (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }

    void ParameterEdit::setPlain (juce::RangedAudioParameter& parameter, float plainValue)
    {
        set (parameter, parameter.convertTo0to1 (plainValue));
    }

    void ParameterEdit::setAll (const std::vector<Target>& targets)
    {
        around (targets, [&targets] {
            for (const auto& [parameter, value] : targets)
                if (parameter != nullptr && changes (*parameter, value))
                    parameter->setValueNotifyingHost (value);
        });
    }

    std::vector<juce::RangedAudioParameter*> ParameterEdit::differing (const std::vector<Target>& targets)
    {
        std::vector<juce::RangedAudioParameter*> result;

        for (const auto& [parameter, value] : targets)
            if (parameter != nullptr && changes (*parameter, value)
                && std::find (result.begin(), result.end(), parameter) == result.end())
                result.push_back (parameter);

        return result;
    }
} // namespace orvane
