#include "editor/ControlTooltips.h"

#include "processor/ParameterLayout.h"

namespace orvane
{
    namespace
    {
        struct Purpose
        {
            const char* id;
            const char* text;
        };

        // One sentence each, in the words of the panel.
        const Purpose purposes[] = {
            { ParamIDs::inputGain, "Input trim: the level into the strip" },
            { ParamIDs::polarity, "Polarity: inverts the signal" },
            { ParamIDs::outputGain, "Output trim: the level out of the strip, down to silence" },
            { ParamIDs::hpfFreq, "High-pass filter: removes rumble below its frequency" },
            { ParamIDs::eqOn, "EQ in or out" },
            { ParamIDs::lfGain, "Low shelf: boost or cut below its frequency" },
            { ParamIDs::lfFreqHi, "Low shelf frequency: 60 Hz (left) or 150 Hz (right)" },
            { ParamIDs::mfFreq, "Mid band: the frequency it boosts or cuts" },
            { ParamIDs::mfGain, "Mid band: boost or cut" },
            { ParamIDs::hfGain, "High shelf: boost or cut above its frequency" },
            { ParamIDs::hfFreqHi, "High shelf frequency: 8 kHz (left) or 16 kHz (right)" },
            { ParamIDs::compOn, "Compressor in or out" },
            { ParamIDs::compThresh, "Compressor threshold: the level above which it reduces gain" },
            { ParamIDs::compRelease, "Compressor release: how fast the gain comes back" },
            { ParamIDs::compMakeup, "Compressor make-up gain" },
            { ParamIDs::compScHpf, "Side-chain high-pass: keeps the low end from driving the compressor" },
            { ParamIDs::compPreEq, "Compressor before (PRE) or after (POST) the EQ" },
            { ParamIDs::compLink, "Stereo link: both sides share one gain reduction" },
            { ParamIDs::bloomMode, "Silk saturation character" },
            { ParamIDs::silkTexture, "Silk amount: how hard the saturation is driven" },
            { ParamIDs::stWidth, "Stereo width: 0 % is mono, 100 % as it came" },
            { ParamIDs::monoMakerHz, "Mono maker: the bass below its frequency in mono" },
            { ParamIDs::vuSource, "VU meter source" },
        };

        // "OFF, AIR or BODY", in the capitals the panel's lamps show.
        juce::String listed (juce::StringArray choices)
        {
            for (auto& choice : choices)
                choice = choice.toUpperCase();

            if (choices.size() < 2)
                return choices.joinIntoString ({});

            return choices.joinIntoString (", ", 0, choices.size() - 1) + " or " + choices[choices.size() - 1];
        }
    } // namespace

    juce::String ControlTooltips::purpose (const juce::String& parameterID)
    {
        for (const auto& p : purposes)
            if (parameterID == p.id)
                return p.text;

        return {};
    }

    juce::String ControlTooltips::forParameter (const juce::RangedAudioParameter& parameter)
    {
        const auto what = purpose (parameter.getParameterID());

        if (what.isEmpty())
            return {};

        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
            return what + ": " + listed (choice->choices) + ".";

        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr || parameter.getNumSteps() == 2)
            return what + ".";

        const auto text = [&parameter] (float normalised) { return parameter.getText (normalised, 0); };
        return what + ".\n" + text (0.0f) + " to " + text (1.0f) + "; double-click for " + text (parameter.getDefaultValue()) + ".";
    }
} // namespace orvane
