// The channel mixer's strips, content pane and window, in real windows over a
// real mixer. The mixer is driven on the message thread without an audio
// device: setSource (nullptr, n) gives it n channels, as loading a recording does.

#include "editor/ChannelMixerContentPane.h"
#include "editor/ChannelMixerWindowImpl.h"
#include "playback/ChannelMixerAudioSourceImpl.h"
#include "app/SettingsKeys.h"

#include "support/AppProcess.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <functional>
#include <iostream>
#include <stdexcept>
#include <tuple>

using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::TemporaryFolder;
namespace RealInput = wavebay::test::RealInput;

namespace
{
    using Rect = juce::Rectangle<int>;
    using Channel = ChannelMixerAudioSource::Channel;

    /** Holds the left Alt key down (or lets it go) through the X server. Defined
        at the end of the file, away from the X headers' macros.
    */
    bool holdAltKey (bool down);

    // A command of the tests' own, far from the program's IDs.
    constexpr juce::CommandID testCommandId = 0x7e01;

    /** Lets the change messages sent so far arrive. */
    void settle()
    {
        pumpFor (60);
    }

    /** The colours of the drawn strokes under a drawable (faint ones left out). */
    void collectStrokeColours (juce::Component& drawable, juce::Array<juce::Colour>& colours)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
            if (const auto colour = shape->getStrokeFill().colour; shape->getStrokeType().getStrokeThickness() > 0.0f && colour.getAlpha() > 0x80)
                colours.addIfNotAlreadyThere (colour);

        for (auto* child : drawable.getChildren())
            collectStrokeColours (*child, colours);
    }

    /** The colours of the drawn letters of a button's icon. */
    juce::Array<juce::Colour> iconStrokeColours (juce::DrawableButton& button)
    {
        juce::Array<juce::Colour> colours;

        if (auto* icon = button.getNormalImage())
            collectStrokeColours (*icon, colours);

        return colours;
    }

    /** True when the colour has about this hue and is clearly coloured
        (buttons draw their colour with a little less saturation, and lighter
        under the pointer).
    */
    bool hasHueOf (juce::Colour colour, juce::Colour reference)
    {
        return std::abs (colour.getHue() - reference.getHue()) < 0.03f && colour.getSaturation() > 0.5f
            && colour.getBrightness() > 0.5f;
    }

    struct ChannelMixerUi : public testing::Test
    {
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (settingsFile);
            juce::LookAndFeel::setDefaultLookAndFeel (&globals->lookAndFeel);
            mixer = std::make_unique<ChannelMixerAudioSourceImpl>();
        }

        void TearDown() override
        {
            // Strips hold the mixer's channels: they go before the mixer.
            if (window != nullptr)
                window->deleteWindow();

            pane.reset();
            mixer.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            globals.reset();
        }

        void setChannels (int numChannels)
        {
            mixer->setSource (nullptr, numChannels);
        }

        Channel& channel (int index) { return *mixer->getChannels()[index]; }
        Channel& master() { return *mixer->getMasterChannel(); }

        ChannelMixerWindow& openWindow()
        {
            window = ChannelMixerWindowImpl::open (*globals, mixer.get());
            EXPECT_TRUE (pumpUntil ([this] { return window != nullptr && window->isShowing(); }, 5000));
            settle();
            return *window;
        }

        ChannelMixerContentPane& content()
        {
            auto* found = dynamic_cast<ChannelMixerContentPane*> (window->getContentComponent());

            if (found == nullptr)
                throw std::runtime_error ("the mixer window shows no mixer content pane");

            return *found;
        }

        ChannelMixerStripPane& strip (int index)
        {
            auto* found = content().getStrip (index);

            if (found == nullptr)
                throw std::runtime_error ("no strip " + std::to_string (index));

            return *found;
        }

        juce::StringArray mutedChannels()
        {
            juce::StringArray numbers;

            for (auto* c : mixer->getChannels())
                if (c->isMuted())
                    numbers.add (juce::String (c->getIndex() + 1));

            return numbers;
        }

        static Rect screenArea()
        {
            return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        }

        TemporaryFolder temp;
        juce::File settingsFile = temp.getChildFile ("settings/settings.xml");
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<ChannelMixerAudioSourceImpl> mixer;
        juce::Component::SafePointer<ChannelMixerWindow> window;
        std::unique_ptr<ChannelMixerContentPane> pane;
    };
}

//==============================================================================
// The strip's controls sit by integer arithmetic on its size: name row, button
// row, knob (or the master's reset button) and the fader with 20 pixels below
// it, which gets no height until 21 pixels are left under the knob.
TEST_F (ChannelMixerUi, StripLayoutForTypicalAndTinySizes)
{
    setChannels (4);
    ChannelMixerStripPane channelStrip (mixer.get(), 1);
    ChannelMixerStripPane masterStrip (mixer.get(), -1);

    const struct
    {
        int w, h;
        Rect label, mute, solo, knob, reset, gain;
    } cases[] {
        { 48, 296, { 0, 0, 48, 20 }, { 1, 21, 22, 22 }, { 25, 21, 22, 22 }, { 0, 44, 48, 48 }, { 6, 56, 36, 24 }, { 0, 92, 48, 184 } },
        { 48, 113, { 0, 0, 48, 20 }, { 1, 21, 22, 22 }, { 25, 21, 22, 22 }, { 0, 44, 48, 48 }, { 6, 56, 36, 24 }, { 0, 92, 48, 1 } },
        { 48, 112, { 0, 0, 48, 20 }, { 1, 21, 22, 22 }, { 25, 21, 22, 22 }, { 0, 44, 48, 48 }, { 6, 56, 36, 24 }, { 0, 92, 48, 0 } },
        { 48, 60, { 0, 0, 48, 20 }, { 1, 21, 22, 22 }, { 25, 21, 22, 22 }, { 0, 44, 48, 16 }, { 6, 40, 36, 24 }, { 0, 60, 48, 0 } },
        { 10, 30, { 0, 0, 10, 20 }, { 1, 21, 8, 8 }, { 11, 21, 0, 8 }, { 0, 30, 10, 0 }, { -13, 18, 36, 24 }, { 0, 30, 10, 0 } },
        { 30, 10, { 0, 0, 30, 10 }, { 1, 11, 22, 0 }, { 25, 11, 4, 0 }, { 0, 10, 30, 0 }, { -3, -2, 36, 24 }, { 0, 10, 30, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 1, 1, 0, 0 }, { 1, 1, 0, 0 }, { 0, 0, 0, 0 }, { -18, -12, 36, 24 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto size = std::to_string (c.w) + " x " + std::to_string (c.h);

        for (auto* s : { &channelStrip, &masterStrip })
        {
            s->setSize (c.w, c.h);
            EXPECT_EQ (s->getNameLabel().getBounds(), c.label) << size;
            EXPECT_EQ (s->getMuteButton().getBounds(), c.mute) << size;
            EXPECT_EQ (s->getSoloButton().getBounds(), c.solo) << size;
            EXPECT_EQ (s->getGainSlider().getBounds(), c.gain) << size;
        }

        EXPECT_EQ (channelStrip.getPanSlider().getBounds(), c.knob) << size;
        EXPECT_EQ (masterStrip.getResetButton().getBounds(), c.reset) << size;
    }
}

// A channel strip shows the channel's number and a knob; the master's shows
// "master" and the reset button. The buttons carry names, texts and tips.
TEST_F (ChannelMixerUi, StripNamesButtonsAndControls)
{
    setChannels (12);
    ChannelMixerStripPane first (mixer.get(), 0);
    ChannelMixerStripPane last (mixer.get(), 11);
    ChannelMixerStripPane masterStrip (mixer.get(), -1);
    ChannelMixerStripPane beyond (mixer.get(), 12);

    EXPECT_EQ (first.getNameLabel().getText(), "1");
    EXPECT_EQ (last.getNameLabel().getText(), "12");
    EXPECT_EQ (masterStrip.getNameLabel().getText(), "master");
    EXPECT_EQ (first.getNameLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (last.getChannel(), mixer->getChannels()[11].get());
    EXPECT_EQ (masterStrip.getChannel(), mixer->getMasterChannel().get());
    EXPECT_EQ (beyond.getChannel(), nullptr);

    for (auto* s : { &first, &masterStrip })
    {
        for (auto [button, name, text] : { std::tuple<juce::DrawableButton*, const char*, const char*> { &s->getMuteButton(), "mute", "m" },
                                           { &s->getSoloButton(), "solo", "s" },
                                           { &s->getResetButton(), "reset", "rst" } })
        {
            if (button == &first.getResetButton())
                continue;

            EXPECT_EQ (button->getName(), name);
            EXPECT_EQ (button->getButtonText(), text) << name;
            EXPECT_EQ (button->getTooltip(), name);
            EXPECT_EQ (button->getStyle(), juce::DrawableButton::ImageOnButtonBackground) << name;
            EXPECT_FALSE (button->getClickingTogglesState()) << name;
            EXPECT_NE (button->getNormalImage(), nullptr) << name;
        }
    }

    EXPECT_TRUE (first.getPanSlider().isVisible());
    EXPECT_FALSE (first.getResetButton().isVisible());
    EXPECT_FALSE (masterStrip.getPanSlider().isVisible());
    EXPECT_TRUE (masterStrip.getResetButton().isVisible());
    EXPECT_EQ (first.getMuteButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffffa500));
    EXPECT_EQ (first.getSoloButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00ff00));
    EXPECT_EQ (first.getGainSlider().getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (first.getGainSlider().getRange(), juce::Range<double> (-60.0, 0.0));
    EXPECT_EQ (first.getPanSlider().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (first.getPanSlider().getRange(), juce::Range<double> (-1.0, 1.0));
}

// The icons are drawn in the look and feel's button text colour, and follow a
// change of colour scheme.
TEST_F (ChannelMixerUi, IconsFollowTheColourScheme)
{
    setChannels (1);
    openWindow();
    auto& masterStrip = content().getMasterStrip();
    juce::Array<juce::Colour> schemeColours;

    for (const auto scheme : { 3, 0 })
    {
        globals->lookAndFeel.setColourScheme (scheme);
        settle();
        const auto expected = globals->lookAndFeel.findColour (juce::TextButton::textColourOffId);
        schemeColours.add (expected);

        for (auto* button : { &strip (0).getMuteButton(), &masterStrip.getSoloButton(), &masterStrip.getResetButton() })
            EXPECT_EQ (iconStrokeColours (*button), juce::Array<juce::Colour> { expected })
                << "scheme " << scheme << ", " << button->getName();
    }

    EXPECT_NE (schemeColours[0], schemeColours[1]) << "the test needs two schemes with different button text colours";
}

//==============================================================================
// A click on mute or solo asks the channel for the opposite of what the button
// shows; the button changes only when the channel's change message says so.
TEST_F (ChannelMixerUi, ClickingMuteAndSoloAsksTheChannel)
{
    setChannels (4);
    openWindow();

    ASSERT_TRUE (RealInput::click (strip (1).getMuteButton()));
    EXPECT_TRUE (pumpUntil ([this] { return strip (1).getMuteButton().getToggleState(); }, 2000));
    EXPECT_EQ (mutedChannels(), juce::StringArray ({ "2" }));
    EXPECT_TRUE (content().getMasterStrip().getMuteButton().getToggleState());
    EXPECT_FALSE (strip (0).getMuteButton().getToggleState());

    ASSERT_TRUE (RealInput::click (strip (2).getSoloButton()));
    EXPECT_TRUE (pumpUntil ([this] { return channel (2).isSoloed(); }, 2000));
    settle();
    EXPECT_TRUE (strip (2).getSoloButton().getToggleState());
    EXPECT_TRUE (content().getMasterStrip().getSoloButton().getToggleState());

    ASSERT_TRUE (RealInput::click (strip (1).getMuteButton()));
    EXPECT_TRUE (pumpUntil ([this] { return ! strip (1).getMuteButton().getToggleState(); }, 2000));
    EXPECT_EQ (mutedChannels(), juce::StringArray());

    // Changes made elsewhere (the player, another strip) show as well.
    channel (3).setMuted (true);
    channel (2).setSoloed (false);
    settle();
    EXPECT_TRUE (strip (3).getMuteButton().getToggleState());
    EXPECT_FALSE (strip (2).getSoloButton().getToggleState());
    EXPECT_FALSE (content().getMasterStrip().getSoloButton().getToggleState());
}

// A click that changes nothing leaves the button as it was: the master's mute
// over a mixer without channels mutes nothing and stays off.
TEST_F (ChannelMixerUi, ButtonsDoNotToggleByThemselves)
{
    setChannels (0);
    openWindow();
    auto& masterMute = content().getMasterStrip().getMuteButton();

    ASSERT_TRUE (RealInput::click (masterMute));
    settle();
    EXPECT_FALSE (masterMute.getToggleState());
    EXPECT_FALSE (master().isMuted());
}

// The master's mute and solo show whether any channel is muted (soloed); a
// click then clears every channel's flag, and with none set sets them all.
TEST_F (ChannelMixerUi, MasterMuteAndSoloSwitchEveryChannel)
{
    setChannels (4);
    openWindow();
    auto& masterStrip = content().getMasterStrip();

    const struct
    {
        const char* name;
        juce::DrawableButton& button;
        std::function<bool (Channel&)> isSet;
        std::function<void (Channel&, bool)> set;
    } cases[] {
        { "mute", masterStrip.getMuteButton(), [] (Channel& c) { return c.isMuted(); }, [] (Channel& c, bool b) { c.setMuted (b); } },
        { "solo", masterStrip.getSoloButton(), [] (Channel& c) { return c.isSoloed(); }, [] (Channel& c, bool b) { c.setSoloed (b); } },
    };

    for (const auto& c : cases)
    {
        const auto numSet = [this, &c]
        {
            int n = 0;

            for (auto* ch : mixer->getChannels())
                n += c.isSet (*ch) ? 1 : 0;

            return n;
        };

        c.set (channel (2), true);
        settle();
        EXPECT_TRUE (c.button.getToggleState()) << c.name;

        ASSERT_TRUE (RealInput::click (c.button));
        EXPECT_TRUE (pumpUntil ([&] { return ! c.button.getToggleState(); }, 2000)) << c.name;
        EXPECT_EQ (numSet(), 0) << c.name;

        ASSERT_TRUE (RealInput::click (c.button));
        EXPECT_TRUE (pumpUntil ([&] { return c.button.getToggleState(); }, 2000)) << c.name;
        EXPECT_EQ (numSet(), 4) << c.name;

        c.set (master(), false);
        settle();
    }
}

// The faders show decibels: the bottom of the master's fader is silence (gain
// exactly 0, not -60 dB's 0.001), its top full level; a gain set elsewhere moves it.
TEST_F (ChannelMixerUi, FadersWorkInDecibelsWithSilenceAtTheBottom)
{
    setChannels (2);
    openWindow();
    auto& masterFader = content().getMasterStrip().getGainSlider();
    auto& channelFader = strip (1).getGainSlider();

    ASSERT_TRUE (RealInput::click (masterFader, juce::Point<int> (masterFader.getWidth() / 2, masterFader.getHeight() - 1)));
    EXPECT_EQ (masterFader.getValue(), -60.0);
    EXPECT_EQ (master().getGain(), 0.0f);

    ASSERT_TRUE (RealInput::click (masterFader, juce::Point<int> (masterFader.getWidth() / 2, 0)));
    EXPECT_EQ (master().getGain(), 1.0f);

    channel (1).setGain (0.5f);
    master().setGain (0.0f);
    settle();
    EXPECT_NEAR (channelFader.getValue(), -6.0206, 1.0e-3);
    EXPECT_EQ (masterFader.getValue(), -60.0);

    // A gain above full level shows at the top; one below -60 dB at the bottom.
    channel (1).setGain (4.0f);
    master().setGain (0.0005f);
    settle();
    EXPECT_EQ (channelFader.getValue(), 0.0);
    EXPECT_EQ (masterFader.getValue(), -60.0);

    channelFader.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_NEAR (channel (1).getGain(), 0.1f, 1.0e-6f);
}

// Double-click, or a click with Alt held, puts the fader and the knob back to
// the channel's defaults; the knob's default follows the mixer's channel count
// (a stereo pair's channels sit full left and full right, others in the centre).
TEST_F (ChannelMixerUi, DoubleClickAndAltClickReturnToDefaults)
{
    setChannels (2);
    openWindow();

    const auto clickToDefault = [] (juce::Slider& slider, bool withAlt)
    {
        if (! withAlt)
            return RealInput::click (slider, std::nullopt, 1, 2);

        const auto held = holdAltKey (true);
        const auto clicked = RealInput::click (slider);
        return holdAltKey (false) && held && clicked;
    };

    const struct
    {
        int numChannels, index;
        bool withAlt;
        float defaultPan;
    } cases[] {
        { 2, 0, false, -1.0f },
        { 2, 1, true, 1.0f },
        { 4, 0, true, 0.0f },
        { 4, 1, false, 0.0f },
        { 4, 3, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto what = std::to_string (c.numChannels) + " channels, strip " + std::to_string (c.index + 1)
                        + (c.withAlt ? ", Alt-click" : ", double-click");

        if (mixer->getChannels().size() != c.numChannels)
        {
            setChannels (c.numChannels);
            settle();
        }

        channel (c.index).setPan (0.3f);
        channel (c.index).setGain (0.25f);
        settle();
        ASSERT_NEAR (strip (c.index).getPanSlider().getValue(), 0.3, 1.0e-6) << what;

        ASSERT_TRUE (clickToDefault (strip (c.index).getPanSlider(), c.withAlt)) << what;
        ASSERT_TRUE (clickToDefault (strip (c.index).getGainSlider(), c.withAlt)) << what;
        settle();
        EXPECT_EQ (channel (c.index).getPan(), c.defaultPan) << what;
        EXPECT_EQ (channel (c.index).getGain(), 1.0f) << what;
        EXPECT_EQ (strip (c.index).getGainSlider().getValue(), 0.0) << what;
    }

    // The master's fader, too; its reset button resets the channels, not the master's gain.
    master().setGain (0.5f);
    channel (0).setPan (0.5f);
    channel (0).setMuted (true);
    settle();
    auto& masterStrip = content().getMasterStrip();
    ASSERT_TRUE (RealInput::click (masterStrip.getResetButton()));
    settle();
    EXPECT_EQ (channel (0).getPan(), 0.0f);
    EXPECT_FALSE (channel (0).isMuted());
    EXPECT_EQ (master().getGain(), 0.5f);
    ASSERT_TRUE (clickToDefault (masterStrip.getGainSlider(), false));
    EXPECT_EQ (master().getGain(), 1.0f);
}

//==============================================================================
// The channel strips stand side by side in the scrolling view, 48 pixels
// each, above the scroll bar; the master's strip stands at the right edge.
// The scroll bar always shows; its thumb is grey while every strip fits.
TEST_F (ChannelMixerUi, ContentPaneLayoutAndScrollBar)
{
    setChannels (4);
    pane = std::make_unique<ChannelMixerContentPane> (mixer.get());
    auto& p = *pane;
    auto& viewport = p.getViewport();
    const auto t = viewport.getScrollBarThickness();

    ASSERT_GT (t, 0);
    EXPECT_EQ (p.getWidth(), 800);
    EXPECT_EQ (p.getHeight(), 320);
    EXPECT_EQ (p.getMasterStrip().getBounds(), Rect (752, 0, 48, 320 - t));
    EXPECT_EQ (viewport.getBounds(), Rect (0, 0, 752, 320));
    EXPECT_EQ (p.getStripContainer().getBounds(), Rect (0, 0, 4 * 48, 320 - t));
    EXPECT_EQ (viewport.getViewedComponent(), &p.getStripContainer());
    EXPECT_TRUE (viewport.getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.getStrip (i)->getBounds(), Rect (48 * i, 0, 48, 320 - t)) << i;
        EXPECT_EQ (p.getStrip (i)->getParentComponent(), &p.getStripContainer()) << i;
    }

    const auto lookAndFeelThumb = globals->lookAndFeel.findColour (juce::ScrollBar::thumbColourId);
    ASSERT_GT (lookAndFeelThumb.getSaturation(), 0.1f);
    const auto thumb = [&viewport] { return viewport.getHorizontalScrollBar().findColour (juce::ScrollBar::thumbColourId); };

    EXPECT_EQ (thumb(), lookAndFeelThumb.withSaturation (0.0f));

    // Too narrow for four strips: the thumb takes the look and feel's colour.
    p.setSize (200, 150);
    EXPECT_EQ (p.getMasterStrip().getBounds(), Rect (152, 0, 48, 150 - t));
    EXPECT_EQ (viewport.getBounds(), Rect (0, 0, 152, 150));
    EXPECT_EQ (p.getStrip (3)->getBounds(), Rect (144, 0, 48, 150 - t));
    EXPECT_EQ (thumb(), lookAndFeelThumb);
    EXPECT_TRUE (viewport.getHorizontalScrollBar().isVisible());

    // Narrower than a strip, and lower than the scroll bar.
    p.setSize (30, t - 2);
    EXPECT_EQ (p.getMasterStrip().getBounds(), Rect (0, 0, 30, 0));
    EXPECT_EQ (viewport.getBounds(), Rect (0, 0, 0, t - 2));
    EXPECT_EQ (p.getStripContainer().getHeight(), 0);

    // Wide enough again: grey.
    p.setSize (48 * 4 + 48, 300);
    EXPECT_EQ (thumb(), lookAndFeelThumb.withSaturation (0.0f));
}

// On the mixer's change message the strips of dropped channels go from the
// end and strips for new channels come at the end; the others stay, showing
// their channel's defaults again.
TEST_F (ChannelMixerUi, RebuildsStripsWhenTheChannelsChange)
{
    setChannels (4);
    pane = std::make_unique<ChannelMixerContentPane> (mixer.get());
    auto& p = *pane;
    const auto t = p.getViewport().getScrollBarThickness();

    const auto describe = [&p]
    {
        juce::StringArray texts;

        for (int i = 0; i < p.getNumStrips(); ++i)
            texts.add (p.getStrip (i)->getNameLabel().getText() + "@" + juce::String (p.getStrip (i)->getX()));

        return texts.joinIntoString (" ");
    };

    const auto followsTheMixer = [this, &p]
    {
        for (int i = 0; i < p.getNumStrips(); ++i)
            if (p.getStrip (i)->getChannel() != mixer->getChannels()[i].get())
                return false;

        return p.getNumStrips() == mixer->getChannels().size();
    };

    ASSERT_EQ (describe(), "1@0 2@48 3@96 4@144");
    auto* first = p.getStrip (0);
    auto* second = p.getStrip (1);

    channel (0).setMuted (true);
    channel (1).setPan (0.25f);
    settle();
    ASSERT_TRUE (first->getMuteButton().getToggleState());

    setChannels (2);
    settle();
    EXPECT_EQ (describe(), "1@0 2@48");
    EXPECT_EQ (p.getStrip (0), first);
    EXPECT_EQ (p.getStrip (1), second);
    EXPECT_TRUE (followsTheMixer());
    EXPECT_EQ (p.getStripContainer().getNumChildComponents(), 2);
    EXPECT_EQ (p.getStripContainer().getWidth(), 96);
    EXPECT_FALSE (first->getMuteButton().getToggleState());
    EXPECT_EQ (first->getPanSlider().getValue(), -1.0);
    EXPECT_EQ (second->getPanSlider().getValue(), 1.0);

    setChannels (6);
    settle();
    EXPECT_EQ (describe(), "1@0 2@48 3@96 4@144 5@192 6@240");
    EXPECT_EQ (p.getStrip (0), first);
    EXPECT_EQ (p.getStrip (1), second);
    EXPECT_TRUE (followsTheMixer());
    EXPECT_EQ (p.getStripContainer().getBounds(), Rect (0, 0, 6 * 48, 320 - t));
    EXPECT_EQ (p.getStrip (5)->getBounds(), Rect (240, 0, 48, 320 - t));
    EXPECT_TRUE (p.getStrip (5)->isVisible());
    EXPECT_EQ (first->getPanSlider().getValue(), 0.0);

    // Two loads before the message arrives: channels 3 to 6 are new ones, and
    // their strips must not keep the dropped channels.
    setChannels (2);
    setChannels (5);
    settle();
    EXPECT_EQ (describe(), "1@0 2@48 3@96 4@144 5@192");
    EXPECT_TRUE (followsTheMixer());
    EXPECT_EQ (p.getStrip (0), first);

    setChannels (0);
    settle();
    EXPECT_EQ (describe(), "");
    EXPECT_EQ (p.getStripContainer().getNumChildComponents(), 0);
}

//==============================================================================
// The Mixer command's window: "Mixer" on white with every title-bar button and
// the native title bar, resizable with a corner resizer from 96 x 200, showing
// 800 x 320 of mixer, centred when nothing was stored.
TEST_F (ChannelMixerUi, WindowOpensConfiguredAndCentred)
{
    setChannels (3);
    auto& w = openWindow();

    EXPECT_EQ (w.getName(), "Mixer");
    EXPECT_EQ (w.findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::white);
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_TRUE (w.isOnDesktop());
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.isResizable());
    EXPECT_NE (wavebay::test::findChild<juce::ResizableCornerComponent> (w), nullptr);

    const auto flags = w.getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);

    auto* constrainer = w.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 96);
    EXPECT_EQ (constrainer->getMinimumHeight(), 200);
    EXPECT_EQ (constrainer->getMaximumWidth(), 0x3fffffff);
    EXPECT_EQ (constrainer->getMaximumHeight(), 0x3fffffff);

    EXPECT_EQ (content().getWidth(), 800);
    EXPECT_EQ (content().getHeight(), 320);
    EXPECT_EQ (content().getNumStrips(), 3);
    EXPECT_EQ (w.getWidth(), 800);
    EXPECT_EQ (w.getHeight(), 320);
    EXPECT_NEAR (w.getScreenBounds().getCentreX(), screenArea().getCentreX(), 2);
    EXPECT_NEAR (w.getScreenBounds().getCentreY(), screenArea().getCentreY(), 2);

    // The content follows the window's size.
    w.setSize (300, 250);
    EXPECT_EQ (content().getBounds(), Rect (0, 0, 300, 250));
    EXPECT_EQ (content().getMasterStrip().getX(), 252);
}

// Closing the window through its close button (the window manager's request)
// deletes it and stores its place; the next window opens there. A stored
// state that is not accepted gives a centred window.
TEST_F (ChannelMixerUi, WindowStoresItsPlaceAndOpensThere)
{
    setChannels (2);
    auto& first = openWindow();
    first.setBounds (60, 70, 500, 300);
    settle();

    auto* peer = first.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (wavebay::test::sendCloseRequest ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()));
    EXPECT_TRUE (pumpUntil ([this] { return window == nullptr; }, 5000));

    const auto stored = globals->settings.getValue (SettingsKeys::mixerWindowState);
    EXPECT_TRUE (stored.isNotEmpty());

    auto& second = openWindow();
    EXPECT_EQ (second.getBounds(), Rect (60, 70, 500, 300)) << stored;
    EXPECT_EQ (content().getBounds(), Rect (0, 0, 500, 300));
    window->deleteWindow();
    EXPECT_EQ (window, nullptr);

    for (const auto* state : { "not a window state", "" })
    {
        globals->settings.setValue (SettingsKeys::mixerWindowState, state);
        auto& fresh = openWindow();
        EXPECT_EQ (fresh.getWidth(), 800) << state;
        EXPECT_EQ (fresh.getHeight(), 320) << state;
        EXPECT_NEAR (fresh.getScreenBounds().getCentreX(), screenArea().getCentreX(), 2) << state;
        EXPECT_NEAR (fresh.getScreenBounds().getCentreY(), screenArea().getCentreY(), 2) << state;
        window->deleteWindow();
    }
}

// The editor's shortcuts work while the mixer window has the keyboard focus.
TEST_F (ChannelMixerUi, CommandKeysWorkInTheWindow)
{
    struct Target final : public juce::ApplicationCommandTarget
    {

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (testCommandId); }

        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& result) override
        {
            result.setInfo ("Test", "a command of the test", "Test", 0);
            result.addDefaultKeypress ('k', juce::ModifierKeys::ctrlModifier);
        }

        bool perform (const InvocationInfo& info) override
        {
            performed += info.commandID == testCommandId ? 1 : 0;
            return true;
        }

        int performed = 0;
    } target;

    auto& commands = globals->commandManager;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    setChannels (2);
    auto& w = openWindow();
    RealInput::giveXInputFocusTo (w);
    EXPECT_TRUE (pumpUntil ([&w] { return w.isActiveWindow(); }, 2000));

    ASSERT_TRUE (RealInput::pressKey ('k', "ctrl"));
    EXPECT_TRUE (pumpUntil ([&target] { return target.performed == 1; }, 2000));

    window->deleteWindow();
    commands.setFirstCommandTarget (nullptr);
    commands.clearCommands();
}

// What the window looks like with eight channels, some muted, soloed, panned
// and faded (screenshots/mixer-window.png in the build folder). The muted
// strip's button shows orange, the soloed one's green.
TEST_F (ChannelMixerUi, ScreenshotWithEightChannels)
{
    setChannels (8);
    channel (1).setMuted (true);
    channel (4).setSoloed (true);
    channel (5).setSoloed (true);

    for (int i = 0; i < 8; ++i)
    {
        channel (i).setPan (-1.0f + 0.285f * (float) i);
        channel (i).setGain (ChannelMixerStripPane::decibelsToGain (-6.0 * i));
    }

    master().setGain (0.5f);
    auto& w = openWindow();
    pumpFor (300);

    const auto shot = wavebay::test::captureWindow ((unsigned long) (juce::pointer_sized_uint) w.getPeer()->getNativeHandle());
    ASSERT_TRUE (shot.isValid());
    ASSERT_EQ (shot.getBounds(), w.getLocalBounds());

    ASSERT_TRUE (wavebay::test::saveScreenshot (shot, juce::File (WAVEBAY_SCREENSHOT_DIR).getChildFile ("mixer-window.png")));

    const auto centreOf = [&w] (juce::Component& c) { return w.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    const auto nearCentre = [&shot] (juce::Point<int> centre, juce::Colour colour)
    {
        for (int y = centre.y - 8; y <= centre.y + 8; ++y)
            for (int x = centre.x - 8; x <= centre.x + 8; ++x)
                if (hasHueOf (shot.getPixelAt (x, y), colour))
                    return true;

        return false;
    };

    EXPECT_TRUE (nearCentre (centreOf (strip (1).getMuteButton()), juce::Colour (0xffffa500)));
    EXPECT_FALSE (nearCentre (centreOf (strip (0).getMuteButton()), juce::Colour (0xffffa500)));
    EXPECT_TRUE (nearCentre (centreOf (strip (4).getSoloButton()), juce::Colour (0xff00ff00)));
    EXPECT_FALSE (nearCentre (centreOf (strip (3).getSoloButton()), juce::Colour (0xff00ff00)));

    // The master's strip is darker than the channels' strips.
    const auto background = shot.getPixelAt (3, 5);
    const auto masterBackground = shot.getPixelAt (content().getMasterStrip().getX() + 3, 5);
    EXPECT_LT (masterBackground.getPerceivedBrightness(), background.getPerceivedBrightness());
}

//==============================================================================
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
    bool holdAltKey (bool down)
    {
        // A connection of its own, kept for the life of the process; synced so
        // that the server has the key before the click that follows.
        static Display* const display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        const auto code = XKeysymToKeycode (display, XK_Alt_L);
        const auto sent = code != 0 && XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime) != 0;
        XSync (display, False);
        pumpFor (30);
        return sent;
    }
}
