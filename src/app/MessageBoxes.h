#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's message boxes: every error reaches the user as a warning
    box titled "ERROR" with one button. Message thread only.
*/
namespace MessageBoxes
{
    /** Told about every box just before it shows, e.g. by tests. */
    using Hook = std::function<void (const juce::MessageBoxOptions& options)>;

    /** The options of an error box with this message. */
    juce::MessageBoxOptions errorOptions (const juce::String& message);

    /** Shows the box asynchronously, centred on the window of the component
        (which may be null: then on the screen), telling
        the hook (when set) first; the callback (when set) gets the result.
    */
    void showAsync (const juce::MessageBoxOptions& options, juce::Component* associatedComponent,
                    const Hook& hook, std::function<void (int)> callback = nullptr);
}
