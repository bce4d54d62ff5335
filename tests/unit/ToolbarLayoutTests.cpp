/*
 * Tests the preset toolbar from outside: the bounds of its children in browsing and naming modes,
 * their limits when the strip is narrow, the contents of its preset and options menus and what
 * their results do, and how the strip and two of its icon buttons paint. Every fixture test builds
 * a fresh processor and a 1314 × 68 toolbar on it, with the default preset folder wiped before and
 * after so that user presets never leak between tests. The menu helpers flatten a juce::PopupMenu
 * into Items, so a test compares menus as plain tables of text, IDs, enabled flags and ticks.
 */
#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "editor/ConsoleLookAndFeel.h"
#include "presets/PresetFile.h"
#include "presets/TirrelToolbar.h"
#include "unit/ToolbarChildren.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/PictureHarness.h"
#include "unit/PresetTestSupport.h"

#include <set>

using namespace toolbartest;

namespace
{
    // One row of an expected layout table: a child, named by its index in the toolbar, and the
    // bounds it must have.
    struct Bounds
    {
        Child child;
        juce::Rectangle<int> bounds;
    };

    /** One item of a menu as a person reads it. */
    struct Item
    {
        // The menu item's ID; separators and sub-menu headers are compared by text only, so their
        // IDs are not checked.
        int id;
        // The item's text, or "---" for a separator, which lets a table spell out where the
        // separators go.
        juce::String text;
        bool enabled;
        bool ticked;
    };

    class ToolbarLayout : public ::testing::Test
    {
    protected:
        // The folder is deleted before the toolbar is made, so that the toolbar never sees user
        // presets left behind by an earlier run; the processor is a member declared first, so it
        // exists before the toolbar that refers to it.
        void SetUp() override
        {
            PresetFile::defaultFolder().deleteRecursively();
            toolbar = std::make_unique<TirrelToolbar> (processor.valueTreeState, processor, processor.meterState);
            // 1314 is the width the layout table in BoundsAtTheEditorsSizeWithAndWithoutNaming is
            // worked out for.
            toolbar->setBounds (0, 0, 1314, 68);
        }

        void TearDown() override
        {
            // The toolbar goes first, while the processor it refers to still exists, and only then
            // is the folder deleted.
            toolbar.reset();
            PresetFile::defaultFolder().deleteRecursively();
        }

        // Works only while the toolbar adds its children in the order of the Child enum; an index
        // past the last child gives a null pointer, which is then dereferenced.
        juce::Component& child (Child index) { return *toolbar->getChildComponent (index); }

        // Writes a user preset that sets only mfGain to 1.5, so a later load can be recognised by
        // that value. ASSERT_TRUE inside a void helper returns from the helper alone, not from the
        // test.
        void writeUserPreset (const juce::String& name)
        {
            const auto folder = PresetFile::defaultFolder();
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (folder.getChildFile (name + ".orvanepreset").replaceWithText (R"(<PARAMS><PARAM id="mfGain" value="1.5"/></PARAMS>)"));
        }

        // Reads the parameter's plain value (a choice index, a gain), not its 0..1 form.
        float raw (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); }

        // Takes a plain value and converts it to 0..1 before setting it, so a call such as
        // setRaw(vuCalibration, 2) selects the third choice.
        void setRaw (const char* id, float value)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        OrvaneChannelProcessor processor;
        std::unique_ptr<TirrelToolbar> toolbar;
    };

    // Only the top level is walked; a sub-menu shows up as a single item and is reached through
    // subMenuOf.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.isSeparator ? juce::String ("---") : item.text, item.isEnabled, item.isTicked });
        }

        return items;
    }

    // Returns the first item with this text that owns a sub-menu, so a plain item of the same name
    // is skipped; nullptr when none matches.
    const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& name)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == name && it.getItem().subMenu != nullptr)
                return it.getItem().subMenu.get();

        return nullptr;
    }

    // The ticked items of a sub-menu, as their IDs.
    std::vector<int> tickedIn (const juce::PopupMenu& menu, const juce::String& name)
    {
        std::vector<int> ticked;

        // A missing sub-menu gives an empty list rather than a failure, which is what the "none
        // ticked" check at 130 % relies on.
        if (const auto* subMenu = subMenuOf (menu, name))
            for (const auto& item : itemsOf (*subMenu))
                if (item.ticked)
                    ticked.push_back (item.id);

        return ticked;
    }
}

TEST_F (ToolbarLayout, BoundsAtTheEditorsSizeWithAndWithoutNaming)
{
    // The right-hand group has the same bounds in both modes; only the browsing part is replaced
    // while naming.
    const std::vector<Bounds> rightGroup {
        { channelDown, { 981, 15, 20, 38 } },
        { channelLabel, { 1003, 8, 52, 52 } },
        { channelUp, { 1057, 15, 20, 38 } },
        { randomChannel, { 1084, 15, 38, 38 } },
        { autoChannel, { 1130, 15, 38, 38 } },
        { reset, { 1184, 15, 54, 38 } },
        { advanced, { 1254, 8, 22, 52 } },
        { options, { 1284, 8, 22, 52 } },
    };

    const std::vector<Bounds> browsing {
        { previousPreset, { 7, 8, 20, 52 } },
        { presetMenu, { 34, 8, 762, 52 } },
        { nextPreset, { 803, 8, 20, 52 } },
        { save, { 830, 15, 56, 38 } },
        { saveAs, { 894, 15, 70, 38 } }, // only 74 pixels are left for it
    };

    const std::vector<Bounds> naming {
        { previousPreset, { 7, 8, 20, 52 } },
        { presetMenu, { 34, 8, 762, 52 } }, // keeps its bounds, under the name editor
        { nameEditor, { 34, 10, 196, 48 } },
        { nextPreset, { 237, 8, 20, 52 } },
        { confirm, { 264, 8, 36, 52 } },
        { cancel, { 308, 8, 24, 52 } },
    };

    // Each row is checked on its own and failures name the child's index, so one misplaced child
    // does not hide the others.
    const auto check = [this] (const std::vector<Bounds>& table) {
        for (const auto& row : table)
            EXPECT_EQ (child (row.child).getBounds(), row.bounds) << "child " << row.child;
    };

    check (rightGroup);
    check (browsing);

    // Calling onClick directly switches to naming without any mouse event; the dynamic_cast throws
    // std::bad_cast if the child at that index is not a Button.
    dynamic_cast<juce::Button&> (child (saveAs)).onClick();
    ASSERT_TRUE (toolbar->isNaming());
    check (rightGroup);
    check (naming);
    EXPECT_FALSE (child (save).isVisible());
    EXPECT_FALSE (child (saveAs).isVisible());
    EXPECT_FALSE (child (presetMenu).isVisible()); // its text would show beside OK and X
    EXPECT_TRUE (child (nameEditor).isVisible());

    // Cancel must bring back the browsing bounds exactly, including the visibility of the preset
    // button.
    dynamic_cast<juce::Button&> (child (cancel)).onClick();
    check (rightGroup);
    check (browsing);
    EXPECT_TRUE (child (presetMenu).isVisible());
}

TEST_F (ToolbarLayout, NarrowToolbarsStayInsideAndNeverGoNegative)
{
    // Too narrow for everything: later pieces get what is left, down to nothing.
    for (const auto width : { 0, 12, 200, 520, 600 })
    {
        for (const auto naming : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + (naming ? " naming" : ""));
            // At widths 0 and 12 the allowed area below is 12 and 0 pixels narrower than nothing,
            // so there every visible child has to come out empty.
            toolbar->setBounds (0, 0, width, 68);

            // The buttons switch modes rather than set them, so each one is clicked only when the
            // mode has to change.
            if (naming != toolbar->isNaming())
                dynamic_cast<juce::Button&> (child (naming ? saveAs : cancel)).onClick();

            for (int i = 0; i < toolbar->getNumChildComponents(); ++i)
            {
                if (! toolbar->getChildComponent (i)->isVisible())
                    continue;

                const auto bounds = toolbar->getChildComponent (i)->getBounds();
                // The width is checked first because a negative width also counts as empty and
                // would skip the containment check.
                EXPECT_GE (bounds.getWidth(), 0) << "child " << i;

                if (! bounds.isEmpty())
                {
                    // The allowed area is the strip less 6 pixels on each side and 8 above and
                    // below: 68 − 16 = 52 high.
                    EXPECT_TRUE (juce::Rectangle<int> (6, 8, width - 12, 52).contains (bounds)) << "child " << i << " at " << bounds.toString();
                }
            }
        }
    }

    // At 600 pixels only 220 are left for the browser, and the preset button
    // still keeps 120 of them.
    toolbar->setBounds (0, 0, 600, 68);
    // The loop ends at 600 pixels in naming mode, so Cancel here returns to browsing, where the
    // preset button is laid out.
    dynamic_cast<juce::Button&> (child (cancel)).onClick();
    // The expected width is 120 less 4, the width the button ends up with out of its 120-pixel
    // share.
    EXPECT_EQ (child (presetMenu).getWidth(), 120 - 4);
}

TEST_F (ToolbarLayout, PresetMenuHasTheCategoriesThenTheUserPresets)
{
    const auto& expected = presettest::expectedFactoryPresets();

    // The categories come from the expected factory list itself, so the menu is checked against
    // the list and not against a second hand-written copy.
    const auto checkFactorySubMenus = [&] (const juce::PopupMenu& menu) {
        // Categories in order of first appearance; each holds its presets in list order.
        std::vector<juce::String> categories;
        for (const auto& preset : expected)
            if (std::find (categories.begin(), categories.end(), juce::String (preset.category)) == categories.end())
                categories.push_back (preset.category);

        EXPECT_EQ (categories, (std::vector<juce::String> { "Basic", "Vocals", "Drums", "Bass", "Guitar", "Keys", "Bus", "Utility" }));

        const auto top = itemsOf (menu);
        ASSERT_GE (top.size(), categories.size());
        std::set<int> ids;

        for (size_t c = 0; c < categories.size(); ++c)
        {
            EXPECT_EQ (top[c].text, categories[c]);
            const auto* subMenu = subMenuOf (menu, categories[c]);
            ASSERT_NE (subMenu, nullptr) << categories[c];

            std::vector<juce::String> names;
            for (const auto& item : itemsOf (*subMenu))
            {
                names.push_back (item.text);
                EXPECT_TRUE (item.enabled);
                // The set gathers IDs across every sub-menu, so an ID repeated between two
                // categories fails as well.
                EXPECT_TRUE (ids.insert (item.id).second) << "ID " << item.id << " twice";
            }

            std::vector<juce::String> wanted;
            for (const auto& preset : expected)
                if (preset.category == categories[c].toStdString())
                    wanted.push_back (preset.name);

            EXPECT_EQ (names, wanted) << categories[c];
        }

        // IDs count up from 1 across the sub-menus.
        EXPECT_EQ (*ids.begin(), 1);
        // With unique IDs whose least is 1, a greatest equal to their count means they run 1, 2, …
        // N with no gap.
        EXPECT_EQ (*ids.rbegin(), static_cast<int> (ids.size()));
    };

    // No user presets: the factory categories only, no separator, no "User".
    {
        const auto menu = toolbar->buildPresetMenu();
        checkFactorySubMenus (menu);
        // Eight categories and nothing else: no separator is added when there are no user presets.
        EXPECT_EQ (itemsOf (menu).size(), 8u);
        EXPECT_EQ (subMenuOf (menu, "User"), nullptr);
    }

    // With user presets: a separator, then "User" with them in list order; the
    // tick follows the name, so a user "Kick" and the factory "Kick" are both ticked.
    writeUserPreset ("Kick");
    writeUserPreset ("My Bass");
    // The files are written after the toolbar was made, so it has to rescan the folder before they
    // appear.
    toolbar->reload();
    // The argument is a position in the toolbar's list of entries, which here is the factory
    // "Kick".
    toolbar->loadEntry (6); // the factory "Kick"
    ASSERT_EQ (toolbar->getCurrentName(), "Kick");

    const auto menu = toolbar->buildPresetMenu();
    checkFactorySubMenus (menu);
    const auto top = itemsOf (menu);
    // Eight categories, the separator and "User": ten top-level items.
    ASSERT_EQ (top.size(), 10u);
    EXPECT_EQ (top[8].text, "---");
    EXPECT_EQ (top[9].text, "User");

    const auto user = itemsOf (*subMenuOf (menu, "User"));
    ASSERT_EQ (user.size(), 2u);
    EXPECT_EQ (user[0].text, "Kick");
    EXPECT_TRUE (user[0].ticked);
    EXPECT_EQ (user[1].text, "My Bass");
    EXPECT_FALSE (user[1].ticked);
    // Only the factory "Kick" is ticked among the drums, even though a user preset of the same
    // name is ticked too.
    EXPECT_EQ (tickedIn (menu, "Drums").size(), 1u);
    // User IDs continue after the factory ones: with N factory presets the first user preset is N
    // + 1.
    EXPECT_EQ (user[0].id, static_cast<int> (expected.size()) + 1);

    // Choosing "My Bass" loads that entry; a dismissed menu or an unknown ID does nothing.
    toolbar->presetMenuChosen (user[1].id);
    EXPECT_EQ (toolbar->getCurrentName(), "My Bass");
    // 1.5 is the value the file written by writeUserPreset holds, so this proves the file was
    // actually loaded.
    EXPECT_FLOAT_EQ (raw (orvane::ParamIDs::mfGain), 1.5f);

    // 0 is what a dismissed menu returns; −1 and 999 match no entry.
    for (const auto ignored : { 0, -1, 999 })
    {
        toolbar->presetMenuChosen (ignored);
        EXPECT_EQ (toolbar->getCurrentName(), "My Bass");
    }
}

TEST_F (ToolbarLayout, OptionsMenuStructureTicksAndActions)
{
    // These values pick the ticks expected below: calibration 2 is item 22, realtime 1 is item 41
    // (2x), offline 0 is item 50 (Same as Realtime).
    setRaw (orvane::ParamIDs::vuCalibration, 2.0f);
    setRaw (orvane::ParamIDs::osRealtime, 1.0f);
    setRaw (orvane::ParamIDs::osOffline, 0.0f);
    // The options menu ticks the size from this field; 150 matches item 33.
    toolbar->uiScalePercent = 150;

    const auto menu = toolbar->buildOptionsMenu();

    const std::vector<Item> top {
        { 0, "VU calibration", true, false },
        { 0, "UI size", true, false },
        { 0, "---", true, false },
        { 0, "Oversampling (Realtime)", true, false },
        { 0, "Oversampling (Offline render)", true, false },
        { 0, "---", true, false },
        { 10, "Orvane Channel  1.0.0", false, false },
    };

    const auto actualTop = itemsOf (menu);
    ASSERT_EQ (actualTop.size(), top.size());

    for (size_t i = 0; i < top.size(); ++i)
    {
        EXPECT_EQ (actualTop[i].text, top[i].text) << i;
        EXPECT_EQ (actualTop[i].enabled, top[i].enabled) << i;

        // An ID of 0 in this table means "not checked", which covers the sub-menu headers and the
        // separators.
        if (top[i].id != 0)
        {
            EXPECT_EQ (actualTop[i].id, top[i].id) << i;
        }
    }

    // The IDs run in tens by sub-menu: calibration from 20, UI size from 31, realtime oversampling
    // from 40, offline from 50.
    const std::vector<std::pair<juce::String, std::vector<Item>>> subMenus {
        { "VU calibration", { { 20, "0 VU = -18 dBFS", true, false }, { 21, "0 VU = -20 dBFS", true, false }, { 22, "0 VU = -14 dBFS", true, true } } },
        { "UI size", { { 31, "100 %", true, false }, { 32, "125 %", true, false }, { 33, "150 %", true, true }, { 34, "175 %", true, false }, { 35, "200 %", true, false } } },
        { "Oversampling (Realtime)", { { 40, "Off", true, false }, { 41, "2x", true, true }, { 42, "4x", true, false }, { 43, "8x", true, false } } },
        { "Oversampling (Offline render)", { { 50, "Same as Realtime", true, true }, { 51, "Off", true, false }, { 52, "2x", true, false }, { 53, "4x", true, false }, { 54, "8x", true, false } } },
    };

    for (const auto& [name, expectedItems] : subMenus)
    {
        const auto* subMenu = subMenuOf (menu, name);
        ASSERT_NE (subMenu, nullptr) << name;
        const auto items = itemsOf (*subMenu);
        ASSERT_EQ (items.size(), expectedItems.size()) << name;

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, expectedItems[i].id) << name;
            EXPECT_EQ (items[i].text, expectedItems[i].text) << name;
            EXPECT_EQ (items[i].enabled, expectedItems[i].enabled) << name;
            EXPECT_EQ (items[i].ticked, expectedItems[i].ticked) << name << " " << items[i].text;
        }
    }

    // A size that is none of the five ticks none of them.
    toolbar->uiScalePercent = 130;
    EXPECT_TRUE (tickedIn (toolbar->buildOptionsMenu(), "UI size").empty());
}

TEST_F (ToolbarLayout, OptionsMenuResultsSetTheChoicesAndAskForSizes)
{
    std::vector<int> askedSizes;

    // Before the editor installs its callback, a size choice does nothing.
    toolbar->optionsMenuChosen (35);
    // Installed only after the call above, so askedSizes must not hold anything for that earlier
    // 35.
    toolbar->onUiScale = [&askedSizes] (int percent) { askedSizes.push_back (percent); };

    struct Case
    {
        int result;
        const char* parameterID;
        float expected;
    };

    // Each result minus its range's base is the choice index, for example 54 − 50 = 4 and 43 − 40
    // = 3.
    const std::vector<Case> cases {
        { 21, orvane::ParamIDs::vuCalibration, 1.0f },
        { 22, orvane::ParamIDs::vuCalibration, 2.0f },
        { 20, orvane::ParamIDs::vuCalibration, 0.0f },
        { 43, orvane::ParamIDs::osRealtime, 3.0f },
        { 40, orvane::ParamIDs::osRealtime, 0.0f },
        { 54, orvane::ParamIDs::osOffline, 4.0f },
        { 51, orvane::ParamIDs::osOffline, 1.0f },
    };

    for (const auto& c : cases)
    {
        toolbar->optionsMenuChosen (c.result);
        EXPECT_FLOAT_EQ (raw (c.parameterID), c.expected) << c.result;
    }

    for (const auto result : { 31, 32, 33, 34, 35 })
        toolbar->optionsMenuChosen (result);

    // Items 31 to 35 ask for 100 to 200 in steps of 25, in the order they were chosen.
    EXPECT_EQ (askedSizes, (std::vector<int> { 100, 125, 150, 175, 200 }));
    EXPECT_EQ (toolbar->uiScalePercent, 100); // the editor, not the toolbar, applies a size

    // The product line, a dismissed menu and IDs between the ranges change nothing.
    const auto before = processor.valueTreeState.copyState().toXmlString();
    // 10 is the disabled product line; the rest sit just outside or between the ID ranges, for
    // example 23 after the last calibration item and 30 before the first size.
    for (const auto result : { 0, 10, 23, 30, 36, 44, 49, 55, -1 })
        toolbar->optionsMenuChosen (result);

    // The whole state is compared as XML, so a write to any parameter, not only the ones tested
    // above, would show.
    EXPECT_EQ (processor.valueTreeState.copyState().toXmlString(), before);
    EXPECT_EQ (askedSizes.size(), 5u);
}

TEST_F (ToolbarLayout, PaintsTheStripAndTheIconButtons)
{
    ConsoleLookAndFeel lookAndFeel;
    // This must be undone at the end of the test, before the local look-and-feel is destroyed
    // while the toolbar still points to it.
    toolbar->setLookAndFeel (&lookAndFeel);
    const auto picture = pictures::snapshot (*toolbar, "toolbar");

    // Panel darkened by a fifth, worked out by hand: 0x18/1.2, 0x1a/1.2, 0x1f/1.2 truncated.
    const auto strip = juce::Colour (0xff141519);
    // 0x18, 0x1a and 0x1f are 24, 26 and 31; divided by 1.2 and truncated they give 20, 21 and 25,
    // which are 0x14, 0x15 and 0x19. The probes cover the left edge, the top, the bottom row (the
    // panel line) and the row above it.
    EXPECT_TRUE (pictures::near (picture.getPixelAt (2, 30), strip, 0)) << pictures::describe (picture.getPixelAt (2, 30));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (1000, 2), strip, 0));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (500, 67), Colors::panelLine, 0));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (500, 66), strip, 0));

    // The options button's three dots sit on its centre line, 5.5 pixels apart.
    const auto optionsArea = child (options).getBounds();
    // Each dot is sought in a 4 × 2 box around its expected row, 6 above, at and 5 below the
    // centre.
    const auto cx = optionsArea.getCentreX();
    const auto cy = optionsArea.getCentreY();
    for (const auto dy : { -6, 0, 5 })
        EXPECT_GT (pictures::count (picture, { cx - 2, cy + dy - 1, 4, 2 }, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 0) << dy;

    // A box well above the dots must hold nothing bright, so the button draws no outline or plate
    // when idle.
    EXPECT_EQ (pictures::count (picture, { cx - 3, cy - 16, 6, 6 }, [] (juce::Colour c) { return c.getBrightness() > 0.4f; }), 0);

    // Naming mode, for the eye: the name editor with its placeholder, OK and X.
    dynamic_cast<juce::Button&> (child (saveAs)).onClick();
    // An empty text makes the editor show its placeholder in the picture.
    dynamic_cast<juce::TextEditor&> (child (nameEditor)).setText ({});
    pictures::snapshot (*toolbar, "toolbar_naming");

    toolbar->setLookAndFeel (nullptr);
}

TEST (AdvancedButton, ChevronsPointUpInTheFullViewAndDownInTheCompactView)
{
    // Where the lit pixels of a column lie, on average: the chevron's tip column
    // against its arm columns tells which way it points.
    const auto meanRow = [] (const juce::Image& image, int x) {
        // The alpha-weighted mean of the row numbers in one column; a column with nothing drawn
        // gives −1, which the checks below reject.
        double sum = 0, weight = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            // The button paints onto a transparent image, so alpha alone measures how much was
            // drawn at each pixel.
            const auto level = static_cast<double> (image.getPixelAt (x, y).getFloatAlpha());
            sum += level * y;
            weight += level;
        }
        return weight > 0 ? sum / weight : -1.0;
    };

    for (const auto compact : { false, true })
    {
        AdvancedButton button;
        button.compact = compact;
        button.setSize (22, 52);
        const auto picture = pictures::snapshot (button, compact ? "advanced_button_compact" : "advanced_button_full");

        // Column 11 is the centre of the 22-pixel width, where the tips lie; column 7 is 4 pixels
        // out, on the arms.
        const auto tip = meanRow (picture, 11);
        const auto arm = meanRow (picture, 11 - 4);
        ASSERT_GT (tip, 0.0);
        ASSERT_GT (arm, 0.0);

        // Depth 3.4 over a half-width of 5: 4 pixels out, the arm is 2.7 pixels off the tip.
        if (compact)
            EXPECT_GT (tip - arm, 2.0) << "compact: the tips must be below the arms";
        else
            EXPECT_GT (arm - tip, 2.0) << "full: the tips must be above the arms";

        // Drawn in the bright text colour, and nothing is drawn when idle but the chevrons.
        juce::Colour strongest;
        // The most opaque pixel of the centre column is taken as the drawn colour, since edge
        // pixels are blended.
        for (int y = 0; y < picture.getHeight(); ++y)
            if (picture.getPixelAt (11, y).getAlpha() > strongest.getAlpha())
                strongest = picture.getPixelAt (11, y);

        EXPECT_TRUE (pictures::near (strongest.withAlpha (1.0f), Colors::text, 2)) << pictures::describe (strongest);
        // A corner pixel left transparent shows that no background or plate is painted when idle.
        EXPECT_EQ (picture.getPixelAt (2, 2).getAlpha(), 0);
    }
}

TEST (MenuButton, HighlightIsAFaintAccentPlateThatDeepensWhenHeld)
{
    struct Case
    {
        bool over, down;
        int alpha;
    };

    // Held counts whether or not the pointer is over the button: both down cases expect 0x4c.
    for (const auto& c : { Case { false, false, 0 }, Case { true, false, 0x2e }, Case { true, true, 0x4c }, Case { false, true, 0x4c } })
    {
        MenuButton button;
        button.setSize (22, 52);
        // A cleared ARGB image, so that any alpha measured below comes from paintButton alone.
        juce::Image image (juce::Image::ARGB, 22, 52, true);
        {
            // The Graphics lives in its own scope so it is finished with before the pixels are
            // read.
            juce::Graphics g (image);
            button.paintButton (g, c.over, c.down);
        }

        // Inside the plate, away from the dots; the edge pixel row stays clear.
        const auto plate = image.getPixelAt (4, 6);
        EXPECT_EQ (plate.getAlpha(), c.alpha);
        if (c.alpha > 0)
        {
            // Stored premultiplied at a low alpha, so the colour comes back a few levels off.
            EXPECT_TRUE (pictures::near (plate.withAlpha (1.0f), Colors::accent, 4)) << pictures::describe (plate);
        }
        // The top row of pixels stays transparent, so the plate is inset from the edge.
        EXPECT_EQ (image.getPixelAt (11, 0).getAlpha(), 0);
    }
}
