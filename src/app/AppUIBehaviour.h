#pragma once

#include "app/MessageBoxes.h"
#include "app/UIBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The program's way to the user: questions and errors in message boxes, the
    "Save as" file chooser and the progress dialog of background jobs.
    Message thread only.
*/
class AppUIBehaviour final : public UIBehaviour
{
public:
    AppUIBehaviour() = default;
    ~AppUIBehaviour() override;

    void askAsync (const Question& question, std::function<void (int)> onResult) override;
    void showError (const juce::String& message) override;
    void chooseFileToSaveAsync (const SaveTarget& target, std::function<void (const juce::File&)> onChosen) override;
    void runJobAsync (AsyncProgressWorker::Ptr worker, const juce::String& message,
                      std::function<void (AsyncProgressWorker::Ptr)> onFinished) override;

    /** The message box options of a question. */
    static juce::MessageBoxOptions optionsFor (const Question& question);

    /** Told about every message box just before it shows (e.g. by tests). */
    MessageBoxes::Hook onMessageBoxShown;

private:
    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppUIBehaviour)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppUIBehaviour)
};
