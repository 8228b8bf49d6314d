#pragma once

#include "app/UIBehaviour.h"

#include <juce_events/juce_events.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wavebay::test
{
    /**
        The user interface of the model tests: it answers the models' questions
        and file choosers the way a user would, when the test says so, and runs
        their jobs without a dialog. Everything it is asked to show is logged.
        Message thread only; no window is ever opened.
    */
    class ScriptedUIBehaviour final : public UIBehaviour
    {
    public:
        ScriptedUIBehaviour();

        /** Running jobs are let go: they end on their own, unheard. */
        ~ScriptedUIBehaviour() override;

        //==============================================================================
        void askAsync (const Question& question, std::function<void (int)> onResult) override;
        void showError (const juce::String& message) override;
        void chooseFileToSaveAsync (const SaveTarget& target, std::function<void (const juce::File&)> onChosen) override;
        void runJobAsync (AsyncProgressWorker::Ptr worker, const juce::String& message,
                          std::function<void (AsyncProgressWorker::Ptr)> onFinished) override;

        //==============================================================================
        /** Waits (running the message loop) for an open question with this
            title and answers it with the button of this text, as a click on
            it would. False when no such question or button came in time.
        */
        bool press (const juce::String& title, const juce::String& buttonText, int timeoutMs = 10000);

        /** The title of the oldest open question, or empty when none is open. */
        juce::String openQuestionTitle() const;

        /** The oldest open question, if any. */
        std::optional<Question> openQuestion() const;

        /** Waits for the file chooser and answers it with the file; an invalid
            file answers as its Cancel button does. False when no chooser
            opened in time.
        */
        bool chooseFile (const juce::File& file, int timeoutMs = 10000);

        /** True while a file chooser waits for its answer. */
        bool isChoosing() const noexcept              { return chooser.has_value(); }

        /** Answers every open question and chooser as closing it would. */
        void dismissAll();

        /** Waits for a running job and asks it to stop, as the progress
            dialog's Cancel does. False when no job ran in time.
        */
        bool cancelRunningJob (int timeoutMs = 10000);

        int getNumRunningJobs() const noexcept        { return (int) jobs.size(); }

        //==============================================================================
        /** Every question and error in the order shown, as "title: message";
            errors have the title "ERROR", as the program's error boxes do.
        */
        std::vector<std::string> shown;

        /** The messages of the jobs run, in order ("Copying...", "Writing..." ...). */
        std::vector<std::string> jobMessages;

        /** What the last file chooser was opened with. */
        std::optional<SaveTarget> lastSaveTarget;

    private:
        struct OpenQuestion
        {
            Question question;
            std::function<void (int)> onResult;
        };

        struct OpenChooser
        {
            SaveTarget target;
            std::function<void (const juce::File&)> onChosen;
        };

        class Job;

        void jobFinished (Job* job);

        std::vector<OpenQuestion> questions;
        std::optional<OpenChooser> chooser;
        std::list<std::unique_ptr<Job>> jobs;

        JUCE_DECLARE_NON_COPYABLE (ScriptedUIBehaviour)
    };
}
