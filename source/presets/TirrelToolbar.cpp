#include "presets/TirrelToolbar.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "processor/ParameterEdit.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace
{
    const juce::Identifier compactProperty { "compact" };

    // The look-and-feel draws buttons carrying this property in its smaller font.
    void makeCompact (juce::Component& component)
    {
        component.getProperties().set (compactProperty, true);
    }
}

TirrelToolbar::TirrelToolbar (juce::AudioProcessorValueTreeState& parameterState,
                              juce::AudioProcessor& audioProcessor,
                              std::shared_ptr<MeterState> meters) : state (parameterState),
                                                                    processor (audioProcessor),
                                                                    meterState (std::move (meters))
{
    previousPresetButton.onClick = [this] { previousPreset(); };
    nextPresetButton.onClick = [this] { nextPreset(); };
    presetButton.onClick = [this] { showMenu(); };
    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    presetButton.setTooltip ("Presets: the factory presets by category, then your own");
    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    addAndMakeVisible (presetButton);

    saveButton.onClick = [this] { save(); };
    saveAsButton.onClick = [this] { enterNaming(); };
    resetButton.onClick = [this] { resetAll(); };
    saveButton.setTooltip ("Save your preset, or name a new one");
    saveAsButton.setTooltip ("Save as a new preset");
    resetButton.setTooltip ("Reset every control to its default");

    for (auto* button : { &saveButton, &saveAsButton, &resetButton })
    {
        makeCompact (*button);
        addAndMakeVisible (*button);
    }

    optionsButton.onClick = [this] { showOptionsMenu(); };
    optionsButton.setTooltip ("Options");
    addAndMakeVisible (optionsButton);

    advancedButton.onClick = [this] {
        if (onAdvancedToggle != nullptr)
            onAdvancedToggle();
    };
    advancedButton.setTooltip ("Advanced Mode: show/hide the upper display rack");
    addAndMakeVisible (advancedButton);

    channelDownButton.onClick = [this] { channelDown(); };
    channelUpButton.onClick = [this] { channelUp(); };
    randomChannelButton.onClick = [this] { randomChannel(); };
    autoChannelButton.onClick = [this] { autoChannel(); };
    channelDownButton.setTooltip ("Previous analog channel");
    channelUpButton.setTooltip ("Next analog channel");
    randomChannelButton.setTooltip ("Assign a random channel to this instance");
    autoChannelButton.setTooltip ("Auto-assign the next channel number");

    for (auto* button : { &channelDownButton, &channelUpButton, &randomChannelButton, &autoChannelButton })
    {
        makeCompact (*button);
        addAndMakeVisible (*button);
    }

    channelLabel.setJustificationType (juce::Justification::centred);
    channelLabel.setColour (juce::Label::textColourId, Colors::text);
    channelLabel.setTooltip ("Analog channel (component-tolerance variation)");
    addAndMakeVisible (channelLabel);
    updateChannelLabel();

    presetButton.setColour (juce::TextButton::buttonColourId, Colors::panel);
    presetButton.changeWidthToFitText();

    constexpr float nameFontHeight = 16.0f;
    nameEditor.setFont (cbcFont (nameFontHeight, false));
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setTextToShowWhenEmpty ("New preset name...", Colors::textDim);
    nameEditor.onReturnKey = [this] { commitSaveAs(); };
    nameEditor.onEscapeKey = [this] { leaveNaming(); };
    nameEditor.setTooltip ("Name of the new preset: Return saves, Escape cancels");
    addChildComponent (nameEditor);

    confirmButton.onClick = [this] { commitSaveAs(); };
    cancelButton.onClick = [this] { leaveNaming(); };
    confirmButton.setTooltip ("Save the preset under this name");
    cancelButton.setTooltip ("Cancel");
    addChildComponent (confirmButton);
    addChildComponent (cancelButton);

    reload();
    updatePresetButton();
}

//==============================================================================
void TirrelToolbar::paint (juce::Graphics& g)
{
    constexpr float backgroundDarkening = 0.2f;
    g.fillAll (Colors::panel.darker (backgroundDarkening));

    if (getWidth() > 0)
    {
        g.setColour (Colors::panelLine);
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

void TirrelToolbar::resized()
{
    // Margins of the working area.
    constexpr int sideMargin = 6;
    constexpr int topMargin = 8;

    // Text buttons sit lower and shorter than the full-height arrow and icon
    // buttons: this is their inset at top and bottom.
    constexpr int shortButton = 7;

    auto area = getLocalBounds().reduced (sideMargin, topMargin);

    // Each cut takes at most what is left, and never less than nothing: on a very
    // narrow toolbar the naming group's width formula goes below zero, and a
    // negative cut would push its pieces out to the left of the toolbar.
    const auto fromRight = [&area] (int width) { return area.removeFromRight (juce::jmax (width, 0)); };
    const auto fromLeft = [&area] (int width) { return area.removeFromLeft (juce::jmax (width, 0)); };

    // A piece shrunk by its inset becomes the bounds; reduced() gives a piece
    // narrower than twice its inset a width of 0.
    const auto place = [] (juce::Component& component, juce::Rectangle<int> piece, int insetX, int insetY) {
        component.setBounds (piece.reduced (insetX, insetY));
    };

    place (optionsButton, fromRight (26), 2, 0);
    fromRight (4);
    place (advancedButton, fromRight (26), 2, 0);
    fromRight (12);
    place (resetButton, fromRight (58), 2, shortButton);
    fromRight (12);
    place (autoChannelButton, fromRight (42), 2, shortButton);
    fromRight (4);
    place (randomChannelButton, fromRight (42), 2, shortButton);
    fromRight (4);
    place (channelUpButton, fromRight (22), 1, shortButton);
    place (channelLabel, fromRight (54), 1, 0);
    place (channelDownButton, fromRight (22), 1, shortButton);
    fromRight (14);

    place (previousPresetButton, fromLeft (22), 1, 0);
    fromLeft (4);

    const auto remaining = area.getWidth();

    if (! naming)
    {
        // The preset button gives up a fixed 168 pixels to its neighbours, but
        // never shrinks below 120 while there is room for that.
        constexpr int presetMinimum = 288;
        constexpr int presetNeighbours = 168;
        place (presetButton, fromLeft (juce::jmin (juce::jmax (remaining, presetMinimum) - presetNeighbours, remaining)), 2, 0);
        fromLeft (4);
        place (nextPresetButton, fromLeft (22), 1, 0);
        fromLeft (4);
        place (saveButton, fromLeft (60), 2, shortButton);
        fromLeft (4);
        place (saveAsButton, fromLeft (78), 2, shortButton);
    }
    else
    {
        // The naming group is never wider than 320 pixels; the name editor
        // takes what its three neighbours leave.
        constexpr int namingWidth = 320;
        constexpr int namingNeighbours = 120;
        const auto groupWidth = juce::jmin (namingWidth, remaining);
        place (nameEditor, fromLeft (groupWidth - namingNeighbours), 2, 2);
        fromLeft (4);
        place (nextPresetButton, fromLeft (22), 1, 0);
        fromLeft (4);
        place (confirmButton, fromLeft (40), 2, 0);
        fromLeft (4);
        place (cancelButton, fromLeft (28), 2, 0);
    }
}

//==============================================================================
juce::PopupMenu TirrelToolbar::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&presetButton.getLookAndFeel());
    menuIdToEntry.clear();

    int nextId = 1;

    const auto subMenuOf = [this, &nextId] (auto&& belongs) {
        juce::PopupMenu subMenu;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (! belongs (entries[i]))
                continue;

            subMenu.addItem (nextId, entries[i].name, true, entries[i].name == currentName);
            menuIdToEntry[nextId++] = static_cast<int> (i);
        }

        return subMenu;
    };

    juce::StringArray categories;

    for (const auto& entry : entries)
        if (! entry.isUser)
            categories.addIfNotAlreadyThere (entry.category);

    for (const auto& category : categories)
        menu.addSubMenu (category, subMenuOf ([&category] (const Entry& e) { return ! e.isUser && e.category == category; }));

    const auto hasUserPresets = std::any_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.isUser; });

    if (hasUserPresets)
    {
        menu.addSeparator();
        menu.addSubMenu ("User", subMenuOf ([] (const Entry& e) { return e.isUser; }));
    }

    return menu;
}

void TirrelToolbar::presetMenuChosen (int result)
{
    const auto found = menuIdToEntry.find (result);

    if (result > 0 && found != menuIdToEntry.end())
        loadEntry (found->second);
}

void TirrelToolbar::showAsync (juce::PopupMenu menu, juce::Component& target, void (TirrelToolbar::*chosen) (int))
{
    // The toolbar may be gone by the time the menu closes.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safeThis = juce::Component::SafePointer<TirrelToolbar> (this), chosen] (int result) {
                            if (auto* toolbar = safeThis.getComponent())
                                (toolbar->*chosen) (result);
                        });
}

void TirrelToolbar::showMenu()
{
    showAsync (buildPresetMenu(), presetButton, &TirrelToolbar::presetMenuChosen);
}

int TirrelToolbar::choiceIndex (const char* parameterID) const
{
    if (auto* value = state.getRawParameterValue (parameterID))
        return static_cast<int> (value->load());

    return -1;
}

void TirrelToolbar::setChoice (const char* parameterID, int index)
{
    if (auto* parameter = state.getParameter (parameterID))
        orvane::ParameterEdit::setPlain (*parameter, static_cast<float> (index));
}

juce::PopupMenu TirrelToolbar::buildOptionsMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&optionsButton.getLookAndFeel());

    const auto addChoices = [this] (juce::PopupMenu& subMenu, const char* parameterID, int firstId,
                                    std::initializer_list<const char*> names) {
        const auto current = choiceIndex (parameterID);
        int index = 0;

        for (const auto* name : names)
        {
            subMenu.addItem (firstId + index, name, true, current == index);
            ++index;
        }
    };

    juce::PopupMenu vuCalibration;
    addChoices (vuCalibration, orvane::ParamIDs::vuCalibration, firstVuCalibrationId,
                { "0 VU = -18 dBFS", "0 VU = -20 dBFS", "0 VU = -14 dBFS" });
    menu.addSubMenu ("VU calibration", vuCalibration);

    juce::PopupMenu uiSize;

    for (size_t i = 0; i < uiSizes.size(); ++i)
        uiSize.addItem (firstUiSizeId + static_cast<int> (i), juce::String (uiSizes[i]) + " %", true,
                        uiScalePercent == uiSizes[i]);

    menu.addSubMenu ("UI size", uiSize);
    menu.addSeparator();

    juce::PopupMenu osRealtime;
    addChoices (osRealtime, orvane::ParamIDs::osRealtime, firstOsRealtimeId, { "Off", "2x", "4x", "8x" });
    menu.addSubMenu ("Oversampling (Realtime)", osRealtime);

    juce::PopupMenu osOffline;
    addChoices (osOffline, orvane::ParamIDs::osOffline, firstOsOfflineId,
                { "Same as Realtime", "Off", "2x", "4x", "8x" });
    menu.addSubMenu ("Oversampling (Offline render)", osOffline);

    menu.addSeparator();
    menu.addItem (productItemId, juce::String (JucePlugin_Name) + "  " + JucePlugin_VersionString, false, false);
    return menu;
}

void TirrelToolbar::optionsMenuChosen (int result)
{
    constexpr int vuCalibrationCount = 3;
    constexpr int osRealtimeCount = 4;
    constexpr int osOfflineCount = 5;
    const auto uiSizeCount = static_cast<int> (uiSizes.size());

    if (result >= firstVuCalibrationId && result < firstVuCalibrationId + vuCalibrationCount)
        setChoice (orvane::ParamIDs::vuCalibration, result - firstVuCalibrationId);
    else if (result >= firstUiSizeId && result < firstUiSizeId + uiSizeCount)
    {
        if (onUiScale != nullptr)
            onUiScale (uiSizes[static_cast<size_t> (result - firstUiSizeId)]);
    }
    else if (result >= firstOsRealtimeId && result < firstOsRealtimeId + osRealtimeCount)
        setChoice (orvane::ParamIDs::osRealtime, result - firstOsRealtimeId);
    else if (result >= firstOsOfflineId && result < firstOsOfflineId + osOfflineCount)
        setChoice (orvane::ParamIDs::osOffline, result - firstOsOfflineId);
}

void TirrelToolbar::showOptionsMenu()
{
    showAsync (buildOptionsMenu(), optionsButton, &TirrelToolbar::optionsMenuChosen);
}

//==============================================================================
juce::File TirrelToolbar::dir() const
{
    return PresetFile::defaultFolder();
}

void TirrelToolbar::reload()
{
    entries.clear();

    const auto presets = FactoryPresets::getPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        entries.push_back ({ presets[i].name, presets[i].category, {}, false, static_cast<int> (i) });

    for (const auto& file : PresetFile::listFolder (dir()))
        entries.push_back ({ file.getFileNameWithoutExtension(), "User", PresetFile::readText (file), true, -1 });
}

bool TirrelToolbar::writePreset (const juce::String& name)
{
    const auto storedName = PresetFile::storedNameFor (name);

    if (storedName.isEmpty())
        return false;

    // Ignoring the result is fine: a folder that cannot be created makes the
    // write below fail, which is handled there.
    const auto folder = dir();
    folder.createDirectory();

    const auto written = PresetFile::write (state, PresetFile::fileFor (folder, storedName));

    reload();

    // Only user entries count: a user preset may share its name with a factory one.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].isUser && entries[i].name == storedName)
        {
            currentIndex = static_cast<int> (i);
            break;
        }
    }

    currentName = storedName;
    updatePresetButton();
    return written;
}

void TirrelToolbar::commitSaveAs()
{
    const auto name = nameEditor.getText().trim();

    if (name.isNotEmpty())
        writePreset (name);

    leaveNaming();
}

void TirrelToolbar::loadEntry (int index)
{
    if (index < 0 || index >= static_cast<int> (entries.size()))
        return;

    const auto& entry = entries[static_cast<size_t> (index)];

    if (entry.factoryIndex >= 0)
        FactoryPresets::apply (processor, state, entry.factoryIndex);
    else if (entry.content.isNotEmpty())
        PresetFile::applyText (state, entry.content);

    currentIndex = index;
    currentName = entry.name;
    updatePresetButton();
}

void TirrelToolbar::updatePresetButton()
{
    // setButtonText repaints only when the text really changes.
    presetButton.setButtonText (currentName.isEmpty() ? juce::String ("(no preset)") : currentName);
}

//==============================================================================
void TirrelToolbar::previousPreset()
{
    const auto count = static_cast<int> (entries.size());

    if (count == 0)
        return;

    loadEntry (currentIndex < 0 ? 0 : (currentIndex - 1 + count) % count);
}

void TirrelToolbar::nextPreset()
{
    const auto count = static_cast<int> (entries.size());

    if (count == 0)
        return;

    loadEntry ((currentIndex + 1) % count);
}

void TirrelToolbar::save()
{
    const auto isUserPreset = currentIndex >= 0 && currentIndex < static_cast<int> (entries.size())
                              && entries[static_cast<size_t> (currentIndex)].isUser;

    if (isUserPreset)
        writePreset (currentName);
    else
        enterNaming();
}

void TirrelToolbar::resetAll()
{
    FactoryPresets::resetToDefaults (processor);
    currentIndex = -1;
    currentName = "Init";
    updatePresetButton();
}

void TirrelToolbar::enterNaming()
{
    naming = true;
    nameEditor.setText (currentName, false);
    nameEditor.setVisible (true);

    // The preset button keeps its bounds under the shorter name editor; hidden,
    // its text does not show beside the OK and X buttons.
    presetButton.setVisible (false);
    confirmButton.setVisible (true);
    cancelButton.setVisible (true);
    saveButton.setVisible (false);
    saveAsButton.setVisible (false);
    resized();
    nameEditor.grabKeyboardFocus();
}

void TirrelToolbar::leaveNaming()
{
    naming = false;
    nameEditor.setVisible (false);
    presetButton.setVisible (true);
    confirmButton.setVisible (false);
    cancelButton.setVisible (false);
    saveButton.setVisible (true);
    saveAsButton.setVisible (true);
    resized();
}

//==============================================================================
bool TirrelToolbar::isStereo() const
{
    return meterState != nullptr && meterState->numChannels.load() >= 2;
}

int TirrelToolbar::highestChannel() const
{
    return isStereo() ? lastStereoChannel : lastChannel;
}

int TirrelToolbar::currentChannel() const
{
    if (auto* value = state.getRawParameterValue (orvane::ParamIDs::tmtChannel))
        return static_cast<int> (value->load());

    return 1;
}

void TirrelToolbar::setChannelParameter (int channel)
{
    if (auto* parameter = state.getParameter (orvane::ParamIDs::tmtChannel))
        orvane::ParameterEdit::setPlain (*parameter, static_cast<float> (channel));
}

void TirrelToolbar::setChannel (int channel)
{
    setChannelParameter (juce::jlimit (1, highestChannel(), channel));
    updateChannelLabel();
}

void TirrelToolbar::channelDown()
{
    const auto channel = currentChannel();
    setChannel (channel >= 2 ? juce::jmin (channel - 1, highestChannel()) : 1);
}

void TirrelToolbar::channelUp()
{
    const auto channel = currentChannel();
    setChannel (channel >= 0 ? juce::jmin (channel + 1, highestChannel()) : 1);
}

void TirrelToolbar::randomChannel()
{
    setChannel (1 + juce::Random::getSystemRandom().nextInt (highestChannel()));
}

void TirrelToolbar::autoChannel()
{
    setChannel (nextAutoChannel());
}

int TirrelToolbar::nextAutoChannel()
{
    // Shared by every instance in the process and never stored, so the numbers
    // start again at 1 whenever the host starts.
    static std::atomic<std::uint32_t> counter { 0 };
    return static_cast<int> (counter.fetch_add (1) % static_cast<std::uint32_t> (lastChannel)) + 1;
}

void TirrelToolbar::updateChannelLabel()
{
    const auto channel = currentChannel();
    const auto text = isStereo() ? "L" + juce::String (channel) + " R" + juce::String (channel + 1)
                                 : "CH " + juce::String (channel);
    channelLabel.setText (text, juce::dontSendNotification);
}

void TirrelToolbar::refreshChannelDisplay()
{
    if (meterState == nullptr)
    {
        if (lastStereo)
        {
            lastStereo = false;
            updateChannelLabel();
        }

        return;
    }

    const auto stereo = isStereo();

    if (stereo == lastStereo)
        return;

    lastStereo = stereo;

    if (stereo && currentChannel() >= lastChannel)
        setChannelParameter (lastStereoChannel);

    updateChannelLabel();
}
