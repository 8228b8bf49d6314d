#include "app/MessageBoxes.h"

namespace MessageBoxes
{
    juce::MessageBoxOptions errorOptions (const juce::String& message)
    {
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle ("ERROR")
            .withMessage (message)
            .withButton ("OK");
    }

    void showAsync (const juce::MessageBoxOptions& options, juce::Component* associatedComponent,
                    const Hook& hook, std::function<void (int)> callback)
    {
        if (hook != nullptr)
            hook (options);

        juce::AlertWindow::showAsync (options.withAssociatedComponent (associatedComponent), std::move (callback));
    }
}
