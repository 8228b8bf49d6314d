#pragma once

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace wavebay::test
{
    /** True when an X display can be reached. */
    bool hasDisplay();

    /** Creates on the X server the atoms that a desktop's window manager would
        have created. On a bare Xvfb they are missing, and JUCE, which only
        looks them up, then neither offers WM_DELETE_WINDOW nor finds its
        window state properties. Does nothing without a display.
    */
    void prepareDisplayLikeADesktop();

    /** The topmost modal component of this type, or null. */
    template <typename ComponentType>
    ComponentType* findModal()
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal->getNumModalComponents(); ++i)
            if (auto* found = dynamic_cast<ComponentType*> (modal->getModalComponent (i)))
                return found;

        return nullptr;
    }

    /** The first child, grandchild ... of the component of this type for which
        the test holds (any, when no test is given); null when there is none.
    */
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& test = nullptr)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && (test == nullptr || test (*found)))
                return found;

            if (auto* deeper = findChild<ComponentType> (*child, test))
                return deeper;
        }

        return nullptr;
    }

    /** Waits (running the message loop) for a modal alert window with this
        title, clicks its button with this text the way a mouse click does, and
        waits until the window has gone. False when no such window or button
        showed within the time.
    */
    bool pressAlertButton (const juce::String& title, const juce::String& buttonText, int timeoutMs = 10000);

    /** The same for a modal dialog window of this title (any top-level window): clicks its text button. */
    bool pressDialogButton (const juce::String& title, const juce::String& buttonText, int timeoutMs = 10000);

    /** The title of the topmost modal alert window, or empty when none is open. */
    juce::String openAlertTitle();

    /** The pixels within the area (of both images; all of them when the area
        is empty) whose red, green and blue differ by more than the tolerance
        in sum, alpha aside, leaving out those in the excluded area. For an
        invalid image, or images of different sizes: the largest int.
    */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {},
                              int tolerance = 0, juce::Rectangle<int> excluded = {});

    /** Writes a screenshot as PNG (replacing the file, making its folder) and
        prints where it went as a figures line; false when it could not be written.
    */
    bool saveScreenshot (const juce::Image& image, const juce::File& file);
}

/** Skips the current test when no X display is reachable. */
#define WAVEBAY_SKIP_WITHOUT_DISPLAY()                                                       \
    if (! wavebay::test::hasDisplay())                                                       \
        GTEST_SKIP() << "needs an X display: run the tests under xvfb-run, as the README's " \
                        "test command does"
