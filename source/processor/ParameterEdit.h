#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace orvane
{
    /**
        Writes parameters the way a host expects a user's edit to arrive: every
        change inside a change gesture of its parameter.

        A host recording automation in Touch or Latch mode only writes what falls
        between the begin and the end of a gesture, and the VST3 interface requires
        every edit to be bracketed so. A click on a switch is one complete gesture;
        a preset load or a reset is one gesture per parameter it changes, all of
        them open while the new values land so that a host sees one edit.

        Call these on the message thread only.
    */
    class ParameterEdit
    {
    public:
        /** A parameter and the normalised value (0..1) it is to take. */
        using Target = std::pair<juce::RangedAudioParameter*, float>;

        /** One complete gesture: begin, set to `normalisedValue`, end. */
        static void set (juce::RangedAudioParameter& parameter, float normalisedValue);

        /** As set, with the value in the parameter's own units (its range maps it). */
        static void setPlain (juce::RangedAudioParameter& parameter, float plainValue);

        /** Opens a gesture on every target whose value differs from its parameter's
            current one, sets those parameters, then closes the gestures. Targets that
            would not change are left alone; null parameters are skipped. */
        static void setAll (const std::vector<Target>& targets);

        /** Runs `change`, which may set any of `parameters`, inside one gesture on
            each parameter whose current value differs from `expected` (the
            normalised value it is about to take, in the same order). */
        template <typename Change>
        static void around (const std::vector<Target>& expected, Change&& change)
        {
            const auto changing = differing (expected);

            for (auto* parameter : changing)
                parameter->beginChangeGesture();

            change();

            for (auto* parameter : changing)
                parameter->endChangeGesture();
        }

    private:
        // The parameters among the targets whose value is about to change.
        static std::vector<juce::RangedAudioParameter*> differing (const std::vector<Target>& targets);

        ParameterEdit() = delete;
    };
} // namespace orvane
