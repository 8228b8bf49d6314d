/*
 * Presents the application's questions, errors, save choosers and progress-dialog jobs
 * asynchronously on the message thread. Questions and errors go through MessageBoxes, and jobs
 * through AsyncProgressDialog. This class keeps at most one save FileChooser, whose callback
 * reaches the object only through a WeakReference.
 */
#include "app/AppUIBehaviour.h"

#include "app/AsyncProgressDialog.h"

AppUIBehaviour::~AppUIBehaviour()
{
    // Clearing the master reference makes a pending chooser callback find null and return without
    // touching the destroyed object.
    masterReference.clear();
}

juce::MessageBoxOptions AppUIBehaviour::optionsFor (const Question& question)
{
    // A warning question gets the warning icon and an info question the info icon. Every other
    // icon value gets the question icon.
    const auto icon = question.icon == Question::Icon::warning ? juce::MessageBoxIconType::WarningIcon
                    : question.icon == Question::Icon::info    ? juce::MessageBoxIconType::InfoIcon
                                                               : juce::MessageBoxIconType::QuestionIcon;
    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (question.title).withMessage (question.message);

    for (const auto& button : question.buttons)
        options = options.withButton (button);

    return options;
}

void AppUIBehaviour::askAsync (const Question& question, std::function<void (int)> onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    MessageBoxes::showAsync (optionsFor (question), nullptr, onMessageBoxShown, std::move (onResult));
}

void AppUIBehaviour::showError (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    MessageBoxes::showAsync (MessageBoxes::errorOptions (message), nullptr, onMessageBoxShown);
}

void AppUIBehaviour::chooseFileToSaveAsync (const SaveTarget& target, std::function<void (const juce::File&)> onChosen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // One chooser at a time: a second request while one is open chooses nothing.
    if (saveChooser != nullptr)
    {
        if (onChosen != nullptr)
            onChosen ({});

        return;
    }

    saveChooser = std::make_unique<juce::FileChooser> (target.title, target.initialFile, target.patterns, true);
    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::WeakReference<AppUIBehaviour> weak (this);

    saveChooser->launchAsync (flags, [weak, onChosen = std::move (onChosen)] (const juce::FileChooser& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        // The chooser goes once its callback has returned.
        std::shared_ptr<juce::FileChooser> finished (std::move (self->saveChooser));
        // The posted lambda holds the last owner of the chooser, so it is deleted on a later
        // message rather than inside its own callback. saveChooser is already null at this point,
        // so a new request from onChosen can open a chooser.
        juce::MessageManager::callAsync ([finished] {});

        if (onChosen != nullptr)
            onChosen (chosen.getResult());
    });
}

void AppUIBehaviour::runJobAsync (AsyncProgressWorker::Ptr worker, const juce::String& message,
                                  std::function<void (AsyncProgressWorker::Ptr)> onFinished)
{
    JUCE_ASSERT_MESSAGE_THREAD
    AsyncProgressDialog::launch (std::move (worker), message, std::move (onFinished));
}
