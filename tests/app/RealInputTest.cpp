// The test support's input through the X server reaches a real window as a
// user's mouse and keyboard do.

#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

namespace
{
    struct ClickLog final : public juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { rightClicks += e.mods.isPopupMenu() ? 1 : 0; }
        int rightClicks = 0;
    };

    struct Content final : public juce::Component
    {
        Content()
        {
            addAndMakeVisible (editor);
            addAndMakeVisible (target);
            setSize (300, 200);
        }

        void resized() override
        {
            editor.setBounds (10, 10, 280, 24);
            target.setBounds (10, 50, 280, 100);
        }

        juce::TextEditor editor;
        ClickLog target;
    };
}

// A click gives a text field the keyboard focus, typed keys land in it, and a
// right click arrives as a popup-menu click.
TEST (RealInput, ClicksAndKeysReachTheWindow)
{
    WAVEBAY_SKIP_WITHOUT_DISPLAY();

    if (! wavebay::test::RealInput::isAvailable())
        GTEST_SKIP() << "the X server has no XTEST extension";

    juce::DocumentWindow window ("input", juce::Colours::black, 0);
    auto* content = new Content();
    window.setContentOwned (content, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr; }));
    wavebay::test::pumpFor (200);

    ASSERT_TRUE (wavebay::test::RealInput::click (content->editor));
    ASSERT_TRUE (wavebay::test::pumpUntil ([content] { return content->editor.hasKeyboardFocus (false); }));
    ASSERT_TRUE (wavebay::test::RealInput::type ("Take 7_B"));
    ASSERT_TRUE (wavebay::test::RealInput::pressKey (XK_BackSpace));
    EXPECT_TRUE (wavebay::test::pumpUntil ([content] { return content->editor.getText() == "Take 7_"; }))
        << content->editor.getText();

    ASSERT_TRUE (wavebay::test::RealInput::rightClick (content->target));
    EXPECT_TRUE (wavebay::test::pumpUntil ([content] { return content->target.rightClicks == 1; }));
}
