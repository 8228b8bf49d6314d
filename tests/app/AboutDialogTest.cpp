/*
 * Tests the About box and its dialog window on a live display, with a plain parent window standing
 * in for the main one. Key presses and close requests go through the X server via the support
 * helpers, and mouse clicks go through the window peers. The event loop is pumped between steps so
 * asynchronous work can land. The dialog handles are safe pointers, so a null check right after a
 * close shows the window was deleted at once. TearDown closes any box left open and pumps briefly,
 * so each test starts with none.
 */
#include "app/AboutDialog.h"

#include "support/AppProcess.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

namespace
{
    // A plain window with one button, standing in for the main window.
    class ParentWindow final : public juce::Component
    {
    public:
        ParentWindow()
        {
            setName ("About test parent");
            setOpaque (true);
            button.onClick = [this] { ++clicks; };
            addAndMakeVisible (button);
            // The centre of these bounds is (700, 500), which the dialog's expected position
            // depends on.
            setBounds (200, 150, 1000, 700);
            // Added to the desktop with a shadow, as a real top-level window with its own peer.
            addToDesktop (juce::ComponentPeer::windowHasDropShadow);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
        void resized() override { button.setBounds (20, 20, 120, 32); }

        juce::TextButton button { "Press" };
        int clicks = 0;
    };

    // Counts desktop windows whose name is the dialog title; a result of 0 after a close shows the
    // window has left the desktop.
    int countAboutWindows()
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == AboutDialog::title)
                ++count;

        return count;
    }

    void closeAllAboutWindows()
    {
        auto& desktop = juce::Desktop::getInstance();

        // Walks the desktop backwards because each close removes a window and shifts the later
        // indices.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<AboutDialog*> (desktop.getComponent (i)))
                dialog->close();
    }

    AboutBox* findBox (AboutDialog& dialog)
    {
        return dynamic_cast<AboutBox*> (dialog.getContentComponent());
    }

    // A press and release of the left button at a point of a window, delivered
    // through the window's peer as the X event handler would deliver them.
    void clickInPeer (juce::Component& window, juce::Point<float> position)
    {
        auto* peer = window.getPeer();
        // ASSERT_NE in a void helper returns only from the helper, and the calling test carries
        // on.
        ASSERT_NE (peer, nullptr);

        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        // The release carries no buttons and a time 50 ms later, which completes one click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
    }

    unsigned long windowOf (juce::Component& window)
    {
        // The native handle, as an integer, is the window id that the X helpers address.
        return (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle();
    }

    bool noModalWindows()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
    }

    class AboutDialogTest : public testing::Test
    {
    protected:
        // Skips the test when no display is available.
        void SetUp() override { WAVEBAY_SKIP_WITHOUT_DISPLAY(); }

        void TearDown() override
        {
            closeAllAboutWindows();
            wavebay::test::pumpFor (50);
        }
    };
}

// Dotted versions of two to five parts: the fourth part is the build, the rest the version.
TEST (AboutBox, VersionText)
{
    // In "1.2.3.4.5", the fourth part, 4, becomes the build and the others form the version
    // 1.2.3.5. With fewer than four parts, nothing follows "build ".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "1.0.0.11",  "Version 1.0.0 build 11" },
        { "1.2",       "Version 1.2 build " },
        { "1.2.3",     "Version 1.2.3 build " },
        { "1.2.3.4.5", "Version 1.2.3.5 build 4" },
    };

    for (const auto& [version, expected] : cases)
    {
        SCOPED_TRACE (version);
        EXPECT_EQ (AboutBox::formatVersionText (version), expected);
    }
}

// The opened window: name, size, place, style, modality, content and layout.
TEST_F (AboutDialogTest, WindowContentAndLayout)
{
    ParentWindow parent;
    auto dialog = AboutDialog::showAsync (&parent);
    ASSERT_NE (dialog, nullptr);
    // Pumping lets the window be mapped and become modal; the second check confirms it was not
    // closed meanwhile.
    wavebay::test::pumpFor (100);
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getDesktopWindowStyleFlags(), juce::ComponentPeer::windowHasDropShadow);
    ASSERT_NE (dialog->getPeer(), nullptr);
    EXPECT_EQ (dialog->getPeer()->getStyleFlags(), juce::ComponentPeer::windowHasDropShadow);
    // A 600 by 400 box centred on (700, 500) starts at (400, 300).
    EXPECT_EQ (dialog->getScreenBounds(), juce::Rectangle<int> (400, 300, 600, 400)); // centred on the parent's (700, 500)
    EXPECT_EQ (countAboutWindows(), 1);

    // Clicks on other windows are let through.
    EXPECT_TRUE (dialog->canModalEventBeSentToComponent (&parent.button));
    EXPECT_FALSE (parent.button.isCurrentlyBlockedByAnotherModalComponent());

    auto* box = findBox (*dialog);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    // Both flags start true, so false results prove the box turns off clicks for itself and for
    // its parts.
    bool clicksOnBox = true, clicksOnParts = true;
    box->getInterceptsMouseClicks (clicksOnBox, clicksOnParts);
    EXPECT_FALSE (clicksOnBox);
    EXPECT_FALSE (clicksOnParts);

    EXPECT_EQ (box->getNameLabel().getText(), "Varnix Wavebay");
    EXPECT_EQ (box->getVersionLabel().getText(), "Version 1.0.0 build 11");
    EXPECT_TRUE (box->getNoticeLabel1().getText().startsWith ("Copyright"));
    EXPECT_TRUE (box->getNoticeLabel1().isVisible());
    EXPECT_FALSE (box->getNoticeLabel2().isVisible()); // Windows only
    EXPECT_NE (box->getLogo().getDrawable(), nullptr);

    const std::vector<std::tuple<const char*, const juce::Component*, juce::Rectangle<int>>> layout {
        { "logo",    &box->getLogo(),         { 236, 56, 128, 128 } },
        { "name",    &box->getNameLabel(),    { 108, 200, 384, 40 } },
        { "version", &box->getVersionLabel(), { 108, 248, 384, 32 } },
        { "notice1", &box->getNoticeLabel1(), { 108, 288, 384, 24 } },
        { "notice2", &box->getNoticeLabel2(), { 108, 312, 384, 24 } },
    };

    for (const auto& [part, component, bounds] : layout)
    {
        SCOPED_TRACE (part);
        EXPECT_EQ (component->getBounds(), bounds);
    }

    const std::vector<std::pair<const juce::Label*, float>> fonts {
        { &box->getNameLabel(), 28.0f }, { &box->getVersionLabel(), 20.0f },
        { &box->getNoticeLabel1(), 15.0f }, { &box->getNoticeLabel2(), 15.0f },
    };

    for (const auto& [label, height] : fonts)
    {
        SCOPED_TRACE (label->getText());
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), height);
        EXPECT_EQ (label->getFont().getTypefaceStyle(), "Regular");
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_FALSE (label->isEditable());
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff000000));
        EXPECT_EQ (label->findColour (juce::TextEditor::textColourId), juce::Colour (0xff000000));
        EXPECT_EQ (label->findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0);
    }

    // White whatever the colour scheme, and the logo is really drawn.
    const auto snapshot = dialog->createComponentSnapshot (dialog->getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 5), juce::Colour (0xffffffff));
    EXPECT_EQ (snapshot.getPixelAt (590, 390), juce::Colour (0xffffffff));
    EXPECT_NE (snapshot.getPixelAt (300, 80), juce::Colour (0xffffffff)); // inside the logo's tile

    dialog->close();
    // close deletes the window at once, so the safe pointer is null without any pumping.
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (countAboutWindows(), 0);
}

// Escape and Return, as real key events, close the box; another key does not.
TEST_F (AboutDialogTest, KeysThatClose)
{
    ParentWindow parent;
    const std::vector<std::tuple<const char*, unsigned long, bool>> cases {
        { "a", XK_a, false },
        { "Escape", XK_Escape, true },
        { "Return", XK_Return, true },
    };

    for (const auto& [description, keySym, closes] : cases)
    {
        SCOPED_TRACE (description);
        auto dialog = AboutDialog::showAsync (&parent);
        ASSERT_NE (dialog, nullptr);
        wavebay::test::pumpFor (100);

        // The key is sent to the dialog's X window, so it arrives through the normal event path
        // rather than a direct call.
        ASSERT_TRUE (wavebay::test::sendKeyStroke (windowOf (*dialog), keySym));

        if (closes)
        {
            ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return dialog == nullptr; }));
            EXPECT_EQ (countAboutWindows(), 0);
            wavebay::test::pumpFor (50);
            EXPECT_TRUE (noModalWindows());
        }
        else
        {
            // A key that does not close the box gets 300 ms to show it, longer than the 100 ms
            // waits elsewhere.
            wavebay::test::pumpFor (300);
            ASSERT_NE (dialog, nullptr);
            EXPECT_TRUE (dialog->isCurrentlyModal());
            dialog->close();
        }
    }

    // The same through the key handler directly: used keys say so, others are passed on.
    auto dialog = AboutDialog::showAsync (&parent);
    // Unused keys return false so the caller can pass them on.
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_NE (dialog, nullptr);
    // Return is handled and closes the window inside keyPressed itself.
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (dialog, nullptr);
}

// The window manager's close request closes the box from inside its own event handler.
TEST_F (AboutDialogTest, CloseRequest)
{
    ParentWindow parent;
    auto dialog = AboutDialog::showAsync (&parent);
    ASSERT_NE (dialog, nullptr);
    wavebay::test::pumpFor (100);

    ASSERT_TRUE (wavebay::test::sendCloseRequest (windowOf (*dialog)));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return dialog == nullptr; }));
    EXPECT_EQ (countAboutWindows(), 0);
}

// Opening again after closing, by key or by the caller, leaves exactly one box.
TEST_F (AboutDialogTest, ReopeningLeavesOneWindow)
{
    ParentWindow parent;
    auto first = AboutDialog::showAsync (&parent);
    ASSERT_NE (first, nullptr);
    // Escape also closes the box synchronously, as the next check confirms.
    first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (first, nullptr);

    auto second = AboutDialog::showAsync (&parent);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (countAboutWindows(), 1);

    // The caller closes the open one before opening the next, in one go.
    if (auto* open = second.getComponent())
        open->close();

    // Opening right after the close, with no pumping between, must still leave one window and one
    // modal component.
    auto third = AboutDialog::showAsync (&parent);
    EXPECT_EQ (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (countAboutWindows(), 1);
    wavebay::test::pumpFor (100);
    EXPECT_EQ (countAboutWindows(), 1);
    EXPECT_TRUE (third->isCurrentlyModal());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
}

// A click on another window reaches its button and then closes the box;
// a click on the box itself does not.
TEST_F (AboutDialogTest, ClicksInsideAndOutside)
{
    ParentWindow parent;
    auto dialog = AboutDialog::showAsync (&parent);
    ASSERT_NE (dialog, nullptr);
    wavebay::test::pumpFor (100);

    // The point (300, 100) is in the dialog's own coordinates, well inside its 600 by 400 area,
    // and the click must leave the box open.
    clickInPeer (*dialog, { 300.0f, 100.0f });
    wavebay::test::pumpFor (100);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // The button lies outside the box, which covers the parent's middle only.
    ASSERT_FALSE (dialog->getScreenBounds().contains (parent.button.getScreenBounds().getCentre()));
    // The parent's button centre, (80, 36), is given in local coordinates, as the parent's peer
    // expects.
    clickInPeer (parent, parent.button.getBounds().getCentre().toFloat());

    // Both the button's click and the box's closing happen during the click itself, before any
    // pumping.
    EXPECT_EQ (parent.clicks, 1);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (countAboutWindows(), 0);
    wavebay::test::pumpFor (100);
    EXPECT_TRUE (noModalWindows());
    // The count is unchanged after pumping, so the click was not delivered twice.
    EXPECT_EQ (parent.clicks, 1);
}
