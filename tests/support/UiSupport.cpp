/*
 * Drives modal windows the way a user would, and compares or saves rendered images. Both button
 * helpers follow one pattern: pumpUntil waits for a modal window with the given title, findChild
 * finds a text button by its text, the click is triggered, and a second pumpUntil waits for the
 * window to close.
 */
#include "UiSupport.h"

#include "TestSupport.h"

#include <limits>

namespace wavebay::test
{
    namespace
    {
        // Alerts are matched by component name, which holds the title they were shown with; the
        // first match in the manager's order wins.
        juce::AlertWindow* findAlert (const juce::String& title)
        {
            auto* modal = juce::ModalComponentManager::getInstance();

            for (int i = 0; i < modal->getNumModalComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)); alert != nullptr && alert->getName() == title)
                    return alert;

            return nullptr;
        }
    }

    bool pressAlertButton (const juce::String& title, const juce::String& buttonText, int timeoutMs)
    {
        if (! pumpUntil ([&title] { return findAlert (title) != nullptr; }, timeoutMs))
            return false;

        // A SafePointer is used because the click may delete the window; the wait below then sees
        // null instead of a dangling pointer.
        juce::Component::SafePointer<juce::AlertWindow> alert (findAlert (title));
        auto* button = findChild<juce::TextButton> (*alert, [&buttonText] (juce::TextButton& b) { return b.getButtonText() == buttonText; });

        if (button == nullptr)
            return false;

        button->triggerClick();
        // The wait ends when the window is deleted or only stops being modal, since either one
        // ends the dialog.
        return pumpUntil ([&alert] { return alert == nullptr || ! alert->isCurrentlyModal(); }, timeoutMs);
    }

    bool pressDialogButton (const juce::String& title, const juce::String& buttonText, int timeoutMs)
    {
        // This works like findAlert, except that any TopLevelWindow qualifies, so custom dialogs
        // are found as well as alerts.
        const auto findDialog = [&title]() -> juce::Component*
        {
            auto* modal = juce::ModalComponentManager::getInstance();

            for (int i = 0; i < modal->getNumModalComponents(); ++i)
                if (auto* window = dynamic_cast<juce::TopLevelWindow*> (modal->getModalComponent (i)); window != nullptr && window->getName() == title)
                    return window;

            return nullptr;
        };

        if (! pumpUntil ([&findDialog] { return findDialog() != nullptr; }, timeoutMs))
            return false;

        juce::Component::SafePointer<juce::Component> dialog (findDialog());
        auto* button = findChild<juce::TextButton> (*dialog, [&buttonText] (juce::TextButton& b) { return b.getButtonText() == buttonText; });

        if (button == nullptr)
            return false;

        button->triggerClick();
        return pumpUntil ([&dialog] { return dialog == nullptr || ! dialog->isCurrentlyModal(); }, timeoutMs);
    }

    juce::String openAlertTitle()
    {
        if (auto* alert = findModal<juce::AlertWindow>())
            return alert->getName();

        return {};
    }

    int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area,
                              int tolerance, juce::Rectangle<int> excluded)
    {
        // Nothing to compare pixel by pixel: everything differs.
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return std::numeric_limits<int>::max();

        // An empty area means the whole image; the intersection then clips any area that reaches
        // past the edges.
        if (area.isEmpty())
            area = a.getBounds();

        area = area.getIntersection (a.getBounds());
        int differing = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // The default excluded rectangle is empty and contains no point, so by default
                // nothing is skipped.
                if (excluded.contains (x, y))
                    continue;

                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // For example, (10, 20, 30) against (12, 18, 30) differs by 2 + 2 + 0 = 4. That
                // pixel is counted with a tolerance of 3, but not with a tolerance of 4.
                const auto difference = std::abs ((int) p.getRed() - (int) q.getRed()) + std::abs ((int) p.getGreen() - (int) q.getGreen())
                                      + std::abs ((int) p.getBlue() - (int) q.getBlue());
                differing += difference > tolerance ? 1 : 0;
            }
        }

        return differing;
    }

    bool saveScreenshot (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // The file is deleted first because a FileOutputStream on an existing file writes at its
        // end and would leave the old bytes in place.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        std::cout << "[ figures  ] screenshot: " << file.getFullPathName() << std::endl;
        return true;
    }
}
