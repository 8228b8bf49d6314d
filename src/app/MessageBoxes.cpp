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

        // Centred on the window the component is in: centred on a pane (the
        // folder tree at the window's left edge) a box would hang half outside it.
        auto* window = associatedComponent != nullptr ? associatedComponent->getTopLevelComponent() : nullptr;
        juce::AlertWindow::showAsync (options.withAssociatedComponent (window), std::move (callback));
    }
}
