// The editor's toolbars and the normalize dialog, in real windows, with the
// application's command manager and a command target of the tests' own.

#include "editor/NormalizeParamsPane.h"
#include "editor/WCLToolbarItemFactory.h"
#include "app/AppCommands.h"
#include "app/SettingsKeys.h"

#include "support/AppProcess.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::TemporaryFolder;
namespace RealInput = wavebay::test::RealInput;

namespace
{
    using Rect = juce::Rectangle<int>;
    using IdList = std::vector<int>;

    constexpr int separator = juce::ToolbarItemFactory::separatorBarId;
    constexpr int spacer = juce::ToolbarItemFactory::spacerId;

    // The colour in which ticked buttons light part of their icon.
    const juce::Colour litColour (0xff00c080);

    // The buttons the toolbars offer, with their labels.
    const std::map<int, juce::String> offeredButtons {
        { 8, "cut" }, { 9, "copy" }, { 10, "paste" }, { 11, "delete" }, { 19, "save" }, { 20, "save as" },
        { 21, "undo" }, { 22, "redo" }, { 23, "pick" }, { 24, "mute" }, { 25, "tctrim" }, { 26, "fadein" },
        { 27, "fadeout" }, { 28, "normalize" }, { 33, "rewind" }, { 34, "goto end" }, { 35, "play/stop" },
        { 36, "loop" }, { 37, "inactive" }, { 38, "click to load" }, { 39, "click to play" }, { 40, "mixer" },
    };

    bool hasTickedIcon (int id) { return id >= 35 && id <= 39; }

    IdList toVector (const juce::Array<int>& ids) { return IdList (ids.begin(), ids.end()); }

    IdList defaultSet (int kind)
    {
        juce::LookAndFeel_V4 lookAndFeel;
        juce::ApplicationCommandManager commands;
        WCLToolbarItemFactory factory (lookAndFeel, commands, kind);
        juce::Array<int> ids;
        factory.getDefaultItemSet (ids);
        return toVector (ids);
    }

    /** Carries out the toolbar's commands the way the player pane does: the
        fades stay unregistered, as in the application; the others are enabled
        and ticked as the test says, and counted when performed.
    */
    struct CommandTarget final : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            for (const auto& [id, label] : offeredButtons)
                if (id != AppCommands::fadeIn && id != AppCommands::fadeOut)
                    commands.add (id);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            AppCommands::getAppCommandInfo (id, info);
            info.setActive (disabled.count (id) == 0);
            info.setTicked (ticked.count (id) != 0);
        }

        bool perform (const InvocationInfo& info) override
        {
            performed.push_back (info.commandID);
            return true;
        }

        std::set<int> disabled, ticked;
        IdList performed;
    };

    /** The drawable a toolbar button shows now. */
    juce::Drawable* shownIcon (juce::ToolbarItemComponent& item)
    {
        for (auto* child : item.getChildren())
            if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
                return drawable;

        return nullptr;
    }

    /** The colours of the lines and filled shapes under a drawable (invisible ones left out). */
    void collectDrawnColours (juce::Component& drawable, std::set<juce::uint32>& colours)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
        {
            if (const auto stroke = shape->getStrokeFill().colour; shape->getStrokeType().getStrokeThickness() > 0.0f && stroke.getAlpha() > 0x80)
                colours.insert (stroke.getARGB());

            if (const auto fill = shape->getFill().colour; fill.getAlpha() > 0x80)
                colours.insert (fill.getARGB());
        }

        for (auto* child : drawable.getChildren())
            collectDrawnColours (*child, colours);
    }

    std::set<juce::uint32> drawnColours (juce::Drawable* drawable)
    {
        std::set<juce::uint32> colours;

        if (drawable != nullptr)
            collectDrawnColours (*drawable, colours);

        return colours;
    }

    /** How many pixels of the image, in the area, have exactly this colour. */
    int countPixels (const juce::Image& image, Rect area, juce::Colour colour)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;

        return n;
    }

    // Toolbar snapshots are taken this much larger, so that whole pixels lie
    // inside the lines and show their colour exactly.
    constexpr float snapshotScale = 4.0f;

    juce::String describe (const IdList& ids)
    {
        juce::StringArray texts;

        for (auto id : ids)
            texts.add (juce::String (id));

        return texts.joinIntoString (" ");
    }

    struct EditorToolbarUi : public testing::Test
    {
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (settingsFile);
            juce::LookAndFeel::setDefaultLookAndFeel (&globals->lookAndFeel);
            globals->commandManager.registerAllCommandsForTarget (&target);
            globals->commandManager.setFirstCommandTarget (&target);
        }

        void TearDown() override
        {
            // A dialog left open reports to this fixture: let it do so now.
            if (auto* open = wavebay::test::findModal<juce::DialogWindow>())
            {
                delete open;
                pumpFor (100);
            }

            toolbar.reset();
            anchor.reset();

            if (globals != nullptr)
            {
                globals->commandManager.setFirstCommandTarget (nullptr);
                globals->commandManager.clearCommands();
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
                globals.reset();
            }
        }

        //==============================================================================
        /** A 24-pixel toolbar with icons only, as the player pane has, filled
            with these items (or the default set of the kind), in a window.
        */
        juce::Toolbar& makeToolbar (int kind, const IdList& items = {}, bool onDesktop = false)
        {
            toolbar = std::make_unique<juce::Toolbar>();
            toolbar->setStyle (juce::Toolbar::iconsOnly);
            WCLToolbarItemFactory factory (globals->lookAndFeel, globals->commandManager, kind);

            if (items.empty())
                toolbar->addDefaultItems (factory);
            else
                for (auto id : items)
                    toolbar->addItem (factory, id);

            toolbar->setBounds (100, 100, 24 * (toolbar->getNumItems() + 1), 24);

            if (onDesktop)
            {
                toolbar->addToDesktop (0);
                toolbar->setVisible (true);
                EXPECT_TRUE (pumpUntil ([this] { return toolbar->isShowing(); }, 5000));
                pumpFor (100);
            }

            return *toolbar;
        }

        juce::ToolbarItemComponent* item (int id)
        {
            for (int i = 0; i < toolbar->getNumItems(); ++i)
                if (toolbar->getItemId (i) == id)
                    return toolbar->getItemComponent (i);

            return nullptr;
        }

        /** Lets the command manager tell the buttons about changed command states. */
        void announceCommandStates()
        {
            globals->commandManager.commandStatusChanged();
            pumpFor (100);
        }

        juce::Image snapshot()
        {
            return toolbar->createComponentSnapshot (toolbar->getLocalBounds(), true, snapshotScale);
        }

        Rect areaInSnapshot (juce::Component& button)
        {
            return (button.getBounds().toFloat() * snapshotScale).toNearestInt();
        }

        //==============================================================================
        /** Opens the dialog over the anchor window with this stored value (none
            when null) and waits until it shows.
        */
        juce::DialogWindow* openDialog (const char* stored)
        {
            if (stored == nullptr)
                globals->settings.removeValue (SettingsKeys::normalization);
            else
                globals->settings.setValue (SettingsKeys::normalization, stored);

            if (anchor == nullptr)
            {
                anchor = std::make_unique<juce::Component>();
                anchor->setBounds (300, 200, 700, 500);
                anchor->addToDesktop (0);
                anchor->setVisible (true);
            }

            results.clear();
            NormalizeParamsPane::launchAsync (*globals, anchor.get(), [this] (int result, NormalizeParamsPane* pane)
            {
                results.push_back (result);
                reportedPane = pane;
                paneAliveWhenReported = pane != nullptr && shownPane.getComponent() == pane;
                reportedLevel = pane != nullptr ? pane->level : std::numeric_limits<float>::quiet_NaN();
            });

            EXPECT_TRUE (pumpUntil ([] { return wavebay::test::findModal<juce::DialogWindow>() != nullptr; }, 5000));
            dialog = wavebay::test::findModal<juce::DialogWindow>();
            shownPane = dialog != nullptr ? dynamic_cast<NormalizeParamsPane*> (dialog->getContentComponent()) : nullptr;
            EXPECT_NE (shownPane, nullptr);
            pumpUntil ([this] { return dialog != nullptr && dialog->isShowing(); }, 5000);
            pumpFor (100);
            return dialog;
        }

        /** Waits for the report and for the dialog and its pane to be gone;
            true when exactly one report came.
        */
        bool waitUntilClosed()
        {
            const auto closed = pumpUntil ([this] { return ! results.empty() && dialog == nullptr && shownPane == nullptr; }, 5000);
            pumpFor (100);
            return closed && results.size() == 1;
        }

        juce::String storedValue() const { return globals->settings.getValue (SettingsKeys::normalization, "(none)"); }

        TemporaryFolder temp;
        juce::File settingsFile = temp.getChildFile ("settings/settings.xml");
        std::unique_ptr<AppGlobals> globals;
        CommandTarget target;
        std::unique_ptr<juce::Toolbar> toolbar;

        std::unique_ptr<juce::Component> anchor;
        juce::Component::SafePointer<juce::DialogWindow> dialog;
        juce::Component::SafePointer<NormalizeParamsPane> shownPane;
        std::vector<int> results;
        NormalizeParamsPane* reportedPane = nullptr;
        bool paneAliveWhenReported = false;
        float reportedLevel = 0.0f;
    };
}

//==============================================================================
// The three toolbars start with their own buttons; any other kind starts empty.
TEST (WCLToolbarItemFactory, DefaultSetsPerKind)
{
    const struct
    {
        int kind;
        IdList items;
    } cases[] {
        { 0, { spacer, 33, 35, 34, 36, separator, 37, 38, 39, separator, 19, 20, spacer, 21, 22, spacer } },
        { 1, { 8, 9, 10, 11 } },
        { 2, { spacer, 23, 24, 25, spacer, 28, separator, 40 } },
        { 3, {} },
        { -1, {} },
        { 1000, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (defaultSet (c.kind)), describe (c.items)) << "kind " << c.kind;
}

// Every kind offers every button (fades included) with the spacer and the
// separator, so each default item is among the offered ones.
TEST (WCLToolbarItemFactory, EveryKindOffersEveryButton)
{
    const IdList expected { spacer, separator, 37, 38, 39, 19, 20, 21, 22, 8, 9, 10, 11, 23, 24, 25, 26, 27, 28, 33, 34, 35, 36, 40 };
    juce::LookAndFeel_V4 lookAndFeel;
    juce::ApplicationCommandManager commands;

    for (const auto kind : { 0, 1, 2, 5 })
    {
        WCLToolbarItemFactory factory (lookAndFeel, commands, kind);
        juce::Array<int> all;
        factory.getAllToolbarItemIds (all);
        EXPECT_EQ (describe (toVector (all)), describe (expected)) << "kind " << kind;

        for (auto id : defaultSet (kind))
            EXPECT_TRUE (all.contains (id)) << "kind " << kind << " starts with " << id << ", which it does not offer";
    }
}

// The buttons carry the labels of the item table; IDs that are no toolbar
// button (other commands, the spacer and separator, unknown numbers) give no item.
TEST (WCLToolbarItemFactory, CreatesLabelledButtonsForItsIdsOnly)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::ApplicationCommandManager commands;
    WCLToolbarItemFactory factory (lookAndFeel, commands, 1);

    for (int id = -5; id <= 45; ++id)
    {
        std::unique_ptr<juce::ToolbarItemComponent> created (factory.createItem (id));
        const auto offered = offeredButtons.find (id);

        if (offered == offeredButtons.end())
        {
            EXPECT_EQ (created.get(), nullptr) << "ID " << id;
            continue;
        }

        ASSERT_NE (created.get(), nullptr) << "ID " << id;
        EXPECT_NE (dynamic_cast<juce::ToolbarButton*> (created.get()), nullptr) << "ID " << id;
        EXPECT_EQ (created->getItemId(), id);
        EXPECT_EQ (created->getButtonText(), offered->second) << "ID " << id;
        EXPECT_EQ (created->getCommandID(), id);

        // A button shows its icon once the toolbar gives it a size.
        created->setSize (24, 24);
        EXPECT_NE (shownIcon (*created), nullptr) << "ID " << id;
    }
}

//==============================================================================
// A click on a button performs its command through the command manager; a
// button whose command is disabled or unregistered (the fades) is disabled and
// does nothing. Buttons follow later changes of the command's state, and show
// its description and keys as tooltip.
TEST_F (EditorToolbarUi, ButtonsTriggerTheirCommands)
{
    target.disabled = { AppCommands::mute, AppCommands::redo };
    IdList all;

    for (const auto& [id, label] : offeredButtons)
        all.push_back (id);

    makeToolbar (0, all, true);
    IdList expected;

    for (auto id : all)
    {
        auto* button = item (id);
        ASSERT_NE (button, nullptr) << id;
        const auto shouldWork = target.disabled.count (id) == 0 && id != AppCommands::fadeIn && id != AppCommands::fadeOut;
        EXPECT_EQ (button->isEnabled(), shouldWork) << id;

        ASSERT_TRUE (RealInput::click (*button)) << id;

        if (shouldWork)
        {
            expected.push_back (id);
            EXPECT_TRUE (pumpUntil ([&] { return target.performed.size() == expected.size(); }, 2000)) << id;
        }
    }

    pumpFor (200);
    EXPECT_EQ (describe (target.performed), describe (expected));

    // Enabling mute later enables its button.
    target.disabled.erase (AppCommands::mute);
    announceCommandStates();
    ASSERT_TRUE (pumpUntil ([this] { return item (AppCommands::mute)->isEnabled(); }, 2000));
    target.performed.clear();
    ASSERT_TRUE (RealInput::click (*item (AppCommands::mute)));
    EXPECT_TRUE (pumpUntil ([this] { return target.performed == IdList { AppCommands::mute }; }, 2000));

    // Tooltips: the description, then any key that invokes the command.
    EXPECT_EQ (item (AppCommands::mute)->getTooltip(), "mute");
    EXPECT_TRUE (item (AppCommands::playStop)->getTooltip().startsWith ("play/stop [")) << item (AppCommands::playStop)->getTooltip();
    EXPECT_EQ (item (AppCommands::fadeIn)->getTooltip(), "");
}

// Play/stop, loop and the select modes light part of their icon while their
// command is ticked; the other buttons have no ticked look.
TEST_F (EditorToolbarUi, TickedCommandsLightTheirIcons)
{
    IdList all;

    for (const auto& [id, label] : offeredButtons)
        all.push_back (id);

    makeToolbar (0, all);
    const auto lineColour = globals->lookAndFeel.findColour (juce::TextButton::textColourOffId);
    std::map<int, juce::Drawable*> normalIcons;

    for (auto id : all)
    {
        normalIcons[id] = shownIcon (*item (id));
        EXPECT_EQ (drawnColours (normalIcons[id]), std::set<juce::uint32> { lineColour.getARGB() }) << id;
    }

    const auto before = snapshot();

    for (auto id : all)
        EXPECT_EQ (countPixels (before, areaInSnapshot (*item (id)), litColour), 0) << id;

    for (auto id : all)
        target.ticked.insert (id);

    announceCommandStates();
    ASSERT_TRUE (pumpUntil ([this] { return item (AppCommands::loop)->getToggleState(); }, 2000));
    const auto after = snapshot();

    for (auto id : all)
    {
        if (id == AppCommands::fadeIn || id == AppCommands::fadeOut)
            continue; // unregistered: never ticked

        auto* button = item (id);
        EXPECT_TRUE (button->getToggleState()) << id;
        const auto litPixels = countPixels (after, areaInSnapshot (*button), litColour);

        if (hasTickedIcon (id))
        {
            EXPECT_NE (shownIcon (*button), normalIcons[id]) << id;
            EXPECT_EQ (drawnColours (shownIcon (*button)), (std::set<juce::uint32> { lineColour.getARGB(), litColour.getARGB() })) << id;
            EXPECT_GT (litPixels, 20) << id;
        }
        else
        {
            EXPECT_EQ (shownIcon (*button), normalIcons[id]) << id;
            EXPECT_EQ (litPixels, 0) << id;
        }
    }

    // Unticked again, the plain icons come back.
    target.ticked.clear();
    announceCommandStates();
    ASSERT_TRUE (pumpUntil ([this] { return ! item (AppCommands::loop)->getToggleState(); }, 2000));

    for (auto id : all)
        EXPECT_EQ (shownIcon (*item (id)), normalIcons[id]) << id;
}

// The icons are drawn in the look and feel's button text colour as it is when
// the buttons are made: a scheme's, or one set by hand.
TEST_F (EditorToolbarUi, IconsTakeTheButtonTextColour)
{
    const auto custom = juce::Colour (0xffd02090);

    const struct
    {
        const char* what;
        std::function<void()> setUp;
    } cases[] {
        { "Light scheme", [this] { globals->lookAndFeel.setColourScheme (3); } },
        { "Dark scheme", [this] { globals->lookAndFeel.setColourScheme (0); } },
        { "a colour of its own", [this, custom] { globals->lookAndFeel.setColour (juce::TextButton::textColourOffId, custom); } },
    };

    juce::Array<juce::Colour> seen;

    for (const auto& c : cases)
    {
        c.setUp();
        const auto expected = globals->lookAndFeel.findColour (juce::TextButton::textColourOffId);
        seen.addIfNotAlreadyThere (expected);

        for (const auto kind : { 0, 1, 2 })
        {
            makeToolbar (kind);
            const auto image = snapshot();

            for (int i = 0; i < toolbar->getNumItems(); ++i)
            {
                auto* button = toolbar->getItemComponent (i);

                if (dynamic_cast<juce::ToolbarButton*> (button) == nullptr)
                    continue;

                EXPECT_EQ (drawnColours (shownIcon (*button)), std::set<juce::uint32> { expected.getARGB() })
                    << c.what << ", " << button->getButtonText();
                EXPECT_GT (countPixels (image, areaInSnapshot (*button), expected), 20) << c.what << ", " << button->getButtonText();
            }
        }
    }

    EXPECT_EQ (seen.size(), 3) << "the cases need three different button text colours";
}

// What the three toolbars look like in a dark and a light scheme, plain and
// ticked, at their real size and enlarged (screenshots/toolbar-*.png in the
// build folder).
TEST_F (EditorToolbarUi, ScreenshotsOfTheToolbars)
{
    const auto folder = juce::File (WAVEBAY_SCREENSHOT_DIR);

    for (const auto& [scheme, ticked] : { std::pair { 0, false }, { 0, true }, { 3, false }, { 3, true } })
    {
        globals->lookAndFeel.setColourScheme (scheme);
        target.ticked.clear();

        if (ticked)
            for (const auto& [id, label] : offeredButtons)
                target.ticked.insert (id);

        for (const auto kind : { 0, 1, 2 })
        {
            makeToolbar (kind);
            const auto name = "toolbar-" + AppLookAndFeel::colourSchemeNames[scheme].toLowerCase() + "-" + juce::String (kind)
                            + (ticked ? "-ticked" : "");

            ASSERT_TRUE (wavebay::test::saveScreenshot (toolbar->createComponentSnapshot (toolbar->getLocalBounds()), folder.getChildFile (name + ".png")));
            ASSERT_TRUE (wavebay::test::saveScreenshot (snapshot(), folder.getChildFile (name + "-x4.png")));
        }
    }
}

//==============================================================================
// The controls: a right-aligned label, a horizontal slider with an editable
// 64 x 20 text box on its right, two unit toggles in one radio group, and the
// buttons with Return and Escape as shortcuts.
TEST_F (EditorToolbarUi, DialogControls)
{
    NormalizeParamsPane pane (*globals);

    EXPECT_EQ (pane.getWidth(), 400);
    EXPECT_EQ (pane.getHeight(), 136);
    EXPECT_EQ (pane.getLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (pane.getSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (pane.getSlider().getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (pane.getSlider().isTextBoxEditable());
    EXPECT_EQ (pane.getSlider().getTextBoxWidth(), 64);
    EXPECT_EQ (pane.getSlider().getTextBoxHeight(), 20);
    EXPECT_EQ (pane.getPercentToggle().getButtonText(), "percent");
    EXPECT_EQ (pane.getDBToggle().getButtonText(), "dB");
    EXPECT_EQ (pane.getPercentToggle().getRadioGroupId(), 1);
    EXPECT_EQ (pane.getDBToggle().getRadioGroupId(), 1);
    EXPECT_EQ (pane.getNormalizeButton().getButtonText(), "Normalize");
    EXPECT_EQ (pane.getCancelButton().getButtonText(), "Cancel");
    EXPECT_TRUE (pane.getNormalizeButton().isRegisteredForShortcut (juce::KeyPress (13)));
    EXPECT_TRUE (pane.getCancelButton().isRegisteredForShortcut (juce::KeyPress (27)));
}

// The controls sit in rows inside a 16-pixel inset; every size shrinks to
// what is left.
TEST_F (EditorToolbarUi, DialogLayout)
{
    NormalizeParamsPane pane (*globals);

    const struct
    {
        int w, h;
        Rect label, slider, percent, dB, normalize, cancel;
    } cases[] {
        { 400, 136, { 16, 16, 128, 24 }, { 144, 16, 240, 24 }, { 16, 40, 128, 24 }, { 16, 64, 128, 24 }, { 216, 96, 80, 24 }, { 304, 96, 80, 24 } },
        { 500, 200, { 16, 16, 128, 24 }, { 144, 16, 340, 24 }, { 16, 40, 128, 24 }, { 16, 64, 128, 24 }, { 316, 96, 80, 24 }, { 404, 96, 80, 24 } },
        { 200, 100, { 16, 16, 128, 24 }, { 144, 16, 40, 24 }, { 16, 40, 128, 24 }, { 16, 64, 128, 20 }, { 16, 84, 80, 0 }, { 104, 84, 80, 0 } },
        { 100, 40, { 16, 16, 68, 8 }, { 84, 16, 0, 8 }, { 16, 24, 128, 0 }, { 16, 24, 128, 0 }, { 16, 24, 0, 0 }, { 16, 24, 68, 0 } },
        { 0, 0, { 16, 16, 0, 0 }, { 16, 16, 0, 0 }, { 16, 16, 128, 0 }, { 16, 16, 128, 0 }, { 16, 16, 0, 0 }, { 16, 16, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto size = std::to_string (c.w) + " x " + std::to_string (c.h);
        pane.setSize (c.w, c.h);
        EXPECT_EQ (pane.getLabel().getBounds(), c.label) << size;
        EXPECT_EQ (pane.getSlider().getBounds(), c.slider) << size;
        EXPECT_EQ (pane.getPercentToggle().getBounds(), c.percent) << size;
        EXPECT_EQ (pane.getDBToggle().getBounds(), c.dB) << size;
        EXPECT_EQ (pane.getNormalizeButton().getBounds(), c.normalize) << size;
        EXPECT_EQ (pane.getCancelButton().getBounds(), c.cancel) << size;
    }
}

// The dialog starts with the stored level in the stored unit; a value it
// cannot use gives -3 dB in decibels, and a level above full scale full scale.
TEST_F (EditorToolbarUi, DialogStartsFromTheStoredLevel)
{
    constexpr float minus3dB = 0.70794578f;

    const struct
    {
        const char* stored; // null: no value stored
        bool percent;
        double sliderValue, sliderTolerance;
        float level;
    } cases[] {
        { nullptr, false, -3.0, 1.0e-9, minus3dB },
        { "", false, -3.0, 1.0e-9, minus3dB },
        { "0.5,1", true, 50.0, 1.0e-9, 0.5f },
        { "0.5,0", false, -6.02, 0.03, 0.5f },
        { " 0.25 , 7 ", true, 25.0, 1.0e-9, 0.25f },
        { "0.707946,0", false, -3.0, 1.0e-9, 0.707946f },
        { "0,0", false, -60.0, 1.0e-9, 0.0f },
        { "0,1", true, 0.0, 1.0e-9, 0.0f },
        { "0.00001,0", false, -60.0, 1.0e-9, 0.00001f },
        { "1,1", true, 100.0, 1.0e-9, 1.0f },
        { "5,1", true, 100.0, 1.0e-9, 1.0f },
        { "1e3,0", false, 0.0, 1.0e-9, 1.0f },
        { "garbage", false, -3.0, 1.0e-9, minus3dB },
        { "abc,1", false, -3.0, 1.0e-9, minus3dB },
        { "0.5x,1", false, -3.0, 1.0e-9, minus3dB },
        { ",1", false, -3.0, 1.0e-9, minus3dB },
        { "0.5", false, -3.0, 1.0e-9, minus3dB },
        { "0.5,1,1", false, -3.0, 1.0e-9, minus3dB },
        { "nan,0", false, -3.0, 1.0e-9, minus3dB },
        { "nan,1", false, -3.0, 1.0e-9, minus3dB },
        { "inf,1", false, -3.0, 1.0e-9, minus3dB },
        { "-0.5,1", false, -3.0, 1.0e-9, minus3dB },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String ("stored ") + (c.stored == nullptr ? "nothing" : "\"" + juce::String (c.stored) + "\"");

        if (c.stored == nullptr)
            globals->settings.removeValue (SettingsKeys::normalization);
        else
            globals->settings.setValue (SettingsKeys::normalization, c.stored);

        NormalizeParamsPane pane (*globals);
        auto& slider = pane.getSlider();

        EXPECT_EQ (pane.isInPercent(), c.percent) << what;
        EXPECT_EQ (pane.getPercentToggle().getToggleState(), c.percent) << what;
        EXPECT_EQ (pane.getDBToggle().getToggleState(), ! c.percent) << what;
        EXPECT_EQ (pane.getLabel().getText(), c.percent ? "Normalize to (%)" : "Normalize to (dB)") << what;
        EXPECT_EQ (slider.getRange(), c.percent ? juce::Range<double> (0.0, 100.0) : juce::Range<double> (-60.0, 0.0)) << what;
        EXPECT_EQ (slider.getInterval(), 0.1) << what;
        EXPECT_NEAR (slider.getValue(), c.sliderValue, c.sliderTolerance) << what;
        EXPECT_FLOAT_EQ (pane.level, c.level) << what;
        EXPECT_TRUE (std::isfinite (pane.level)) << what;
    }
}

// Switching the unit shows the same level in the other unit and changes
// nothing else; moving the slider sets the level, the bottom of the decibel
// scale meaning silence.
TEST_F (EditorToolbarUi, UnitTogglesAndSliderWorkTogether)
{
    globals->settings.setValue (SettingsKeys::normalization, "0.5,1");
    NormalizeParamsPane pane (*globals);
    auto& slider = pane.getSlider();

    const struct
    {
        const char* what;
        std::function<void()> act;
        bool percent;
        double sliderValue;
        float level;
    } steps[] {
        { "dB clicked", [&pane] { pane.getDBToggle().triggerClick(); }, false, -6.0, 0.5f },
        { "slider to -20 dB", [&slider] { slider.setValue (-20.0, juce::sendNotificationSync); }, false, -20.0, 0.1f },
        { "dB clicked again", [&pane] { pane.getDBToggle().triggerClick(); }, false, -20.0, 0.1f },
        { "percent clicked", [&pane] { pane.getPercentToggle().triggerClick(); }, true, 10.0, 0.1f },
        { "slider to 0 %", [&slider] { slider.setValue (0.0, juce::sendNotificationSync); }, true, 0.0, 0.0f },
        { "dB clicked with silence", [&pane] { pane.getDBToggle().triggerClick(); }, false, -60.0, 0.0f },
        { "slider to -59.9 dB", [&slider] { slider.setValue (-59.9, juce::sendNotificationSync); }, false, -59.9, 0.0010116f },
        { "slider to -60 dB", [&slider] { slider.setValue (-60.0, juce::sendNotificationSync); }, false, -60.0, 0.0f },
        { "slider to 0 dB", [&slider] { slider.setValue (0.0, juce::sendNotificationSync); }, false, 0.0, 1.0f },
        { "percent clicked at full scale", [&pane] { pane.getPercentToggle().triggerClick(); }, true, 100.0, 1.0f },
    };

    for (const auto& s : steps)
    {
        s.act();
        pumpFor (50);
        EXPECT_EQ (pane.isInPercent(), s.percent) << s.what;
        EXPECT_EQ (pane.getDBToggle().getToggleState(), ! s.percent) << s.what;
        EXPECT_EQ (pane.getLabel().getText(), s.percent ? "Normalize to (%)" : "Normalize to (dB)") << s.what;
        EXPECT_NEAR (slider.getValue(), s.sliderValue, 1.0e-9) << s.what;
        EXPECT_NEAR (pane.level, s.level, 1.0e-6f) << s.what;
    }

    // None of it touched the settings.
    EXPECT_EQ (storedValue(), "0.5,1");
}

//==============================================================================
// The dialog: "Normalize" over the given window, modal, with a visible
// background, its own window's title bar and a fixed size.
TEST_F (EditorToolbarUi, DialogWindowShowsModallyOverItsOwner)
{
    auto* window = openDialog (nullptr);
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Normalize");
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isShowing());
    EXPECT_TRUE (window->getBackgroundColour().isOpaque());
    EXPECT_EQ (window->getBackgroundColour(), globals->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_EQ (shownPane->getBounds(), Rect (0, 0, 400, 136));
    EXPECT_EQ (window->getContentComponent(), shownPane.getComponent());
    EXPECT_NEAR (window->getScreenBounds().getCentreX(), anchor->getScreenBounds().getCentreX(), 2);
    EXPECT_NEAR (window->getScreenBounds().getCentreY(), anchor->getScreenBounds().getCentreY(), 2);

    // The owner gets no clicks while the dialog is open.
    EXPECT_TRUE (anchor->isCurrentlyBlockedByAnotherModalComponent());

    const auto shot = wavebay::test::captureWindow ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    ASSERT_TRUE (shot.isValid());
    ASSERT_TRUE (wavebay::test::saveScreenshot (shot, juce::File (WAVEBAY_SCREENSHOT_DIR).getChildFile ("normalize-dialog.png")));
    EXPECT_EQ (shot.getPixelAt (4, 130), window->getBackgroundColour()) << "the background is painted";

    ASSERT_TRUE (RealInput::click (shownPane->getCancelButton()));
    EXPECT_TRUE (waitUntilClosed());
}

// Normalize stores the level ("%g,%d": linear level, 1 percent or 0 dB) and
// reports 1 with the chosen level, by click or by Return; then the dialog and
// its pane are gone.
TEST_F (EditorToolbarUi, NormalizeStoresAndReportsTheLevel)
{
    const struct
    {
        const char* what;
        const char* stored;
        std::function<void (NormalizeParamsPane&)> choose;
        bool byReturnKey;
        float level;
        const char* expectedStored;
    } cases[] {
        { "the default untouched", nullptr, [] (NormalizeParamsPane&) {}, false, 0.707946f, "0.707946,0" },
        { "50 % set to 30 %", "0.5,1", [] (NormalizeParamsPane& p) { p.getSlider().setValue (30.0, juce::sendNotificationSync); }, false, 0.3f, "0.3,1" },
        { "-6 dB set to -12 dB", "0.5,0", [] (NormalizeParamsPane& p) { p.getSlider().setValue (-12.0, juce::sendNotificationSync); }, true, 0.251189f, "0.251189,0" },
        { "dB switched to percent", "0.5,0", [] (NormalizeParamsPane& p) { RealInput::click (p.getPercentToggle()); }, false, 0.5f, "0.5,1" },
        { "the bottom of the dB scale", "0.5,0", [] (NormalizeParamsPane& p) { p.getSlider().setValue (-60.0, juce::sendNotificationSync); }, true, 0.0f, "0,0" },
        { "an unusable level", "nan,1", [] (NormalizeParamsPane&) {}, true, 0.707946f, "0.707946,0" },
        { "a level above full scale", "5,1", [] (NormalizeParamsPane&) {}, false, 1.0f, "1,1" },
    };

    for (const auto& c : cases)
    {
        auto* window = openDialog (c.stored);
        ASSERT_NE (window, nullptr) << c.what;
        c.choose (*shownPane);
        pumpFor (50);

        if (c.byReturnKey)
        {
            RealInput::giveXInputFocusTo (*window);
            ASSERT_TRUE (RealInput::pressKey (XK_Return)) << c.what;
        }
        else
        {
            ASSERT_TRUE (RealInput::click (shownPane->getNormalizeButton())) << c.what;
        }

        ASSERT_TRUE (waitUntilClosed()) << c.what;
        EXPECT_EQ (results.front(), 1) << c.what;
        EXPECT_TRUE (paneAliveWhenReported) << c.what;
        EXPECT_NEAR (reportedLevel, c.level, 1.0e-6f) << c.what;
        EXPECT_EQ (storedValue(), c.expectedStored) << c.what;
    }
}

// Cancel, Escape and the window manager's close request report 0, store
// nothing, and the dialog and its pane are gone.
TEST_F (EditorToolbarUi, CancelAndClosingReportZeroAndStoreNothing)
{
    const struct
    {
        const char* what;
        const char* stored;
        std::function<bool (juce::DialogWindow&, NormalizeParamsPane&)> close;
    } cases[] {
        { "Cancel", "0.25,1", [] (juce::DialogWindow&, NormalizeParamsPane& p) { return RealInput::click (p.getCancelButton()); } },
        { "Escape", "0.25,1", [] (juce::DialogWindow& w, NormalizeParamsPane&)
          {
              RealInput::giveXInputFocusTo (w);
              return RealInput::pressKey (XK_Escape);
          } },
        { "close request", "0.25,1", [] (juce::DialogWindow& w, NormalizeParamsPane&)
          { return wavebay::test::sendCloseRequest ((unsigned long) (juce::pointer_sized_uint) w.getPeer()->getNativeHandle()); } },
        { "Cancel with nothing stored", nullptr, [] (juce::DialogWindow&, NormalizeParamsPane& p) { return RealInput::click (p.getCancelButton()); } },
    };

    for (const auto& c : cases)
    {
        auto* window = openDialog (c.stored);
        ASSERT_NE (window, nullptr) << c.what;
        const auto before = storedValue();

        // Changes made before closing are dropped.
        RealInput::click (shownPane->getDBToggle());
        shownPane->getSlider().setValue (-40.0, juce::sendNotificationSync);
        pumpFor (50);

        ASSERT_TRUE (c.close (*window, *shownPane)) << c.what;
        ASSERT_TRUE (waitUntilClosed()) << c.what;
        EXPECT_EQ (results.front(), 0) << c.what;
        EXPECT_TRUE (paneAliveWhenReported) << c.what;
        EXPECT_EQ (storedValue(), before) << c.what;
    }
}
