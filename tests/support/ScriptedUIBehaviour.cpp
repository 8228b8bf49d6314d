/*
 * Records the questions, errors, save choosers and background jobs that the program asks of its UI
 * behaviour, and lets a test answer them from the message thread. Questions queue in arrival order
 * and press answers the first one with a matching title. Only one chooser is open at a time, and
 * chooseFile answers it. Each Job runs its worker's thread and, when the worker reports finishing,
 * hands the worker to its callback. dismissAll answers everything with 0 or an empty file.
 */
#include "ScriptedUIBehaviour.h"

#include "TestSupport.h"

namespace wavebay::test
{
    /** One running job: hears its worker's end and hands it on. */
    class ScriptedUIBehaviour::Job final : private AsyncProgressWorker::Listener
    {
    public:
        Job (ScriptedUIBehaviour& ownerToUse, AsyncProgressWorker::Ptr workerToRun,
             std::function<void (AsyncProgressWorker::Ptr)> finished)
            : worker (std::move (workerToRun)), onFinished (std::move (finished)), owner (ownerToUse)
        {
            worker->addListener (this);
        }

        ~Job() override
        {
            worker->removeListener (this);
        }

        // notifyDidStart comes before the thread starts, so listeners hear of the start before the
        // worker runs.
        void start()
        {
            worker->notifyDidStart();
            worker->startThread();
        }

        AsyncProgressWorker::Ptr worker;
        std::function<void (AsyncProgressWorker::Ptr)> onFinished;

    private:
        void workerDidStart (AsyncProgressWorker*) override {}
        void workerStatusChanged (AsyncProgressWorker*, const juce::String&) override {}
        // jobFinished destroys this Job before returning, so nothing may follow that call here.
        void workerDidFinish (AsyncProgressWorker*) override { owner.jobFinished (this); }

        ScriptedUIBehaviour& owner;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    ScriptedUIBehaviour::ScriptedUIBehaviour() = default;

    ScriptedUIBehaviour::~ScriptedUIBehaviour()
    {
        // Destroys the jobs first, each removing its listener from its worker; their finish
        // callbacks are not called.
        jobs.clear();
    }

    //==============================================================================
    void ScriptedUIBehaviour::askAsync (const Question& question, std::function<void (int)> onResult)
    {
        // shown keeps every question and error in the order they came, as text.
        shown.push_back ((question.title + ": " + question.message).toStdString());
        questions.push_back ({ question, std::move (onResult) });
    }

    void ScriptedUIBehaviour::showError (const juce::String& message)
    {
        shown.push_back (("ERROR: " + message).toStdString());
    }

    void ScriptedUIBehaviour::chooseFileToSaveAsync (const SaveTarget& target, std::function<void (const juce::File&)> onChosen)
    {
        // One chooser at a time, as the program's.
        if (chooser.has_value())
        {
            // A second request is answered at once with an empty File, and the open chooser stays
            // as it was.
            if (onChosen != nullptr)
                onChosen ({});

            return;
        }

        lastSaveTarget = target;
        chooser = OpenChooser { target, std::move (onChosen) };
    }

    void ScriptedUIBehaviour::runJobAsync (AsyncProgressWorker::Ptr worker, const juce::String& message,
                                           std::function<void (AsyncProgressWorker::Ptr)> onFinished)
    {
        jobMessages.push_back (message.toStdString());
        // The Job is stored before it starts, so jobFinished finds it even when the worker ends at
        // once.
        jobs.push_back (std::make_unique<Job> (*this, std::move (worker), std::move (onFinished)));
        jobs.back()->start();
    }

    void ScriptedUIBehaviour::jobFinished (Job* job)
    {
        for (auto it = jobs.begin(); it != jobs.end(); ++it)
        {
            if (it->get() == job)
            {
                // Removed from the list before the callback, so the callback may start another job
                // without invalidating the iterator.
                auto finished = std::move (*it);
                jobs.erase (it);

                if (finished->onFinished != nullptr)
                    finished->onFinished (finished->worker);

                return;
            }
        }
    }

    //==============================================================================
    bool ScriptedUIBehaviour::press (const juce::String& title, const juce::String& buttonText, int timeoutMs)
    {
        const auto find = [this, &title]
        {
            for (size_t i = 0; i < questions.size(); ++i)
                if (questions[i].question.title == title)
                    return (int) i;

            return -1;
        };

        // Runs the message loop for up to timeoutMs until a question with this title is waiting;
        // with several, the oldest is answered.
        if (! pumpUntil ([&find] { return find() >= 0; }, timeoutMs))
            return false;

        const auto index = (size_t) find();
        const auto& buttons = questions[index].question.buttons;
        const auto button = buttons.indexOf (buttonText);

        if (button < 0)
            return false;

        // Numbered as the program's message boxes number them: the last button gives 0.
        const auto result = button == buttons.size() - 1 ? 0 : button + 1;
        // Removed before onResult runs, so the callback may ask a new question.
        auto answered = std::move (questions[index]);
        questions.erase (questions.begin() + (std::ptrdiff_t) index);

        if (answered.onResult != nullptr)
            answered.onResult (result);

        return true;
    }

    juce::String ScriptedUIBehaviour::openQuestionTitle() const
    {
        return questions.empty() ? juce::String() : questions.front().question.title;
    }

    std::optional<UIBehaviour::Question> ScriptedUIBehaviour::openQuestion() const
    {
        if (questions.empty())
            return std::nullopt;

        return questions.front().question;
    }

    bool ScriptedUIBehaviour::chooseFile (const juce::File& file, int timeoutMs)
    {
        if (! pumpUntil ([this] { return chooser.has_value(); }, timeoutMs))
            return false;

        auto answered = std::move (*chooser);
        chooser.reset();

        if (answered.onChosen != nullptr)
            answered.onChosen (file);

        return true;
    }

    void ScriptedUIBehaviour::dismissAll()
    {
        while (! questions.empty() || chooser.has_value())
        {
            if (chooser.has_value())
            {
                // A timeout of 0 answers the open chooser with an empty File; the loop checks
                // again, since callbacks may open new questions or choosers.
                chooseFile ({}, 0);
                continue;
            }

            auto answered = std::move (questions.front());
            questions.erase (questions.begin());

            // Every question is answered with 0, the result of its last button.
            if (answered.onResult != nullptr)
                answered.onResult (0);
        }
    }

    bool ScriptedUIBehaviour::cancelRunningJob (int timeoutMs)
    {
        if (! pumpUntil ([this] { return ! jobs.empty(); }, timeoutMs))
            return false;

        // Only the oldest job is signalled, and the wait does not cover its end; it stays listed
        // until its worker reports finishing.
        jobs.front()->worker->signalThreadShouldExit();
        return true;
    }
}
