/*
 * Tests the modal progress dialog that runs an AsyncProgressWorker. Each dialog case starts a
 * ScriptedWorker through launch(), whose onFinished callback writes the call count, the result
 * text and the thread's exit flag into an Outcome. The test then pumps the message loop until that
 * callback has run. The dialog is held by a SafePointer, so a null pointer afterwards shows the
 * dialog deleted itself. The last test drives a worker directly through its listener interface,
 * without a dialog.
 */
#include "app/AsyncProgressDialog.h"

#include "support/AppProcess.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

namespace
{
    // A job whose course the test steers: it may fail, finish at once, or run
    // until it is cancelled.
    class ScriptedWorker final : public AsyncProgressWorker
    {
    public:
        // Each script picks one branch of doWork: set full progress and return empty text, return
        // an error text, or loop until asked to exit.
        enum class Script { finishAtOnce, failWithText, runUntilCancelled };

        explicit ScriptedWorker (Script s) : AsyncProgressWorker ("ScriptedWorker"), script (s) {}

        juce::String doWork() override
        {
            switch (script)
            {
                case Script::finishAtOnce:  progress = 1.0; return {};
                case Script::failWithText:  return "read failed";
                case Script::runUntilCancelled:
                    // Only threadShouldExit, set by cancelling, ends this loop, so the job never
                    // ends by itself; each pass publishes progress 0.5 and waits 2 ms.
                    while (! threadShouldExit())
                    {
                        progress = 0.5;
                        wait (2);
                    }
                    // The cancel tests expect this text to read "canceled".
                    return canceledText;
            }

            // Reached only for a value outside the three scripts.
            return {};
        }

    private:
        Script script;
    };

    struct Outcome
    {
        // Counts callback runs, so that a second call after cancelling or a late notification
        // shows up as 2.
        int calls = 0;
        juce::String resultText;
        bool cancelled = false;
    };

    // The callback holds outcome by reference, so each test keeps its Outcome in scope and pumps
    // until calls is above zero before leaving.
    juce::Component::SafePointer<AsyncProgressDialog> launch (ScriptedWorker::Script script, Outcome& outcome)
    {
        return AsyncProgressDialog::launch (new ScriptedWorker (script), "Writing...",
                                            [&outcome] (AsyncProgressWorker::Ptr worker)
                                            {
                                                ++outcome.calls;
                                                outcome.resultText = worker->getResultText();
                                                outcome.cancelled = worker->threadShouldExit();
                                            });
    }

    // Looks only at direct children and returns the first TextButton labelled "Cancel", or
    // nullptr.
    juce::TextButton* findCancelButton (juce::Component& dialog)
    {
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == "Cancel")
                    return button;

        return nullptr;
    }

    bool noModalWindows()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
    }

    class AsyncProgressDialogTest : public testing::Test
    {
    protected:
        void SetUp() override { WAVEBAY_SKIP_WITHOUT_DISPLAY(); }
    };
}

// Jobs that finish or fail: onFinished runs once with the result text, the dialog goes.
TEST_F (AsyncProgressDialogTest, FinishedAndFailedJobs)
{
    const std::vector<std::tuple<const char*, ScriptedWorker::Script, juce::String>> cases {
        { "finishes before the first timer tick", ScriptedWorker::Script::finishAtOnce, {} },
        { "fails with a result text", ScriptedWorker::Script::failWithText, "read failed" },
    };

    for (const auto& [description, script, expectedText] : cases)
    {
        SCOPED_TRACE (description);
        Outcome outcome;
        auto dialog = launch (script, outcome);
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return outcome.calls > 0; }));
        // Pumps on after the first callback so that a duplicate call or a late timer tick would
        // still be caught below.
        wavebay::test::pumpFor (250); // further timer ticks and notifications change nothing

        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.resultText, expectedText);
        EXPECT_FALSE (outcome.cancelled);
        // The SafePointer reads null only once the dialog component has been deleted.
        EXPECT_EQ (dialog, nullptr);
        EXPECT_TRUE (noModalWindows());
    }
}

// The dialog's window: title, size, layout, and no way to close it but Cancel.
TEST_F (AsyncProgressDialogTest, WindowLayoutAndClosing)
{
    Outcome outcome;
    auto dialog = launch (ScriptedWorker::Script::runUntilCancelled, outcome);
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (dialog->getName(), "Work in progress...");
    EXPECT_EQ (dialog->getWidth(), 400);
    EXPECT_EQ (dialog->getHeight(), 124);
    EXPECT_TRUE (dialog->isOnDesktop());

    const auto flags = dialog->getDesktopWindowStyleFlags();
    // Exact equality also rules out every other flag, so the window has no close button and cannot
    // be resized.
    EXPECT_EQ (flags, juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);

    auto* cancel = findCancelButton (*dialog);
    ASSERT_NE (cancel, nullptr);
    // The button is centred: (400 - 96) / 2 = 152. It ends at 84 + 24 = 108, which leaves 16
    // pixels above the 124-pixel bottom edge.
    EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (152, 84, 96, 24));

    // The window manager's close request is ignored.
    wavebay::test::sendCloseRequest ((unsigned long) (juce::pointer_sized_uint) dialog->getWindowHandle());
    wavebay::test::pumpFor (300);
    EXPECT_NE (dialog, nullptr);
    EXPECT_EQ (outcome.calls, 0);

    // Cancels the endless job so that its callback runs while outcome is still alive.
    cancel->triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return outcome.calls > 0; }));
}

// Cancel by button, twice by button, or by Escape: the job stops with "canceled",
// onFinished runs once, and no alert is shown.
TEST_F (AsyncProgressDialogTest, CancelledJobs)
{
    enum class Way { button, buttonTwice, escapeKey };
    const std::vector<std::pair<const char*, Way>> cases {
        { "Cancel clicked", Way::button },
        { "Cancel clicked twice", Way::buttonTwice },
        { "Escape pressed", Way::escapeKey },
    };

    for (const auto& [description, way] : cases)
    {
        SCOPED_TRACE (description);
        Outcome outcome;
        auto dialog = launch (ScriptedWorker::Script::runUntilCancelled, outcome);
        ASSERT_NE (dialog, nullptr);

        // Still running after a while, with the progress the worker published.
        wavebay::test::pumpFor (300);
        // The endless job has not closed the dialog on its own within 300 ms.
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (outcome.calls, 0);

        switch (way)
        {
            case Way::button:       findCancelButton (*dialog)->triggerClick(); break;
            // Two clicks must still give exactly one onFinished call.
            case Way::buttonTwice:  findCancelButton (*dialog)->triggerClick(); findCancelButton (*dialog)->triggerClick(); break;
            case Way::escapeKey:    wavebay::test::sendKeyStroke ((unsigned long) (juce::pointer_sized_uint) dialog->getWindowHandle(), XK_Escape); break;
        }

        ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return outcome.calls > 0; }));
        wavebay::test::pumpFor (250);

        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.resultText, "canceled");
        EXPECT_TRUE (outcome.cancelled);
        EXPECT_EQ (dialog, nullptr);
        EXPECT_TRUE (noModalWindows());
        // Zero desktop components means cancelling left no alert window open.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0); // no alert window
    }
}

// A started worker whose every other reference is dropped stays alive until it has told its listeners.
TEST (AsyncProgressWorker, KeepsItselfAliveWhileRunning)
{
    struct FinishListener final : public AsyncProgressWorker::Listener
    {
        void workerDidStart (AsyncProgressWorker*) override { ++started; }
        void workerStatusChanged (AsyncProgressWorker*, const juce::String&) override {}
        void workerDidFinish (AsyncProgressWorker* w) override { ++finished; text = w->getResultText(); }
        int started = 0, finished = 0;
        juce::String text;
    };

    // Declared outside the block so that it outlives the worker's last outside reference.
    FinishListener listener;
    {
        // The worker is reference-counted through Ptr, and the inner block drops this only outside
        // reference right after the thread starts.
        AsyncProgressWorker::Ptr worker = new ScriptedWorker (ScriptedWorker::Script::failWithText);
        worker->addListener (&listener);
        // Called by hand before startThread, so started is already 1 when the test checks it,
        // without any pumping.
        worker->notifyDidStart();
        worker->startThread();
    }

    EXPECT_EQ (listener.started, 1);
    // Finishing is only observed by pumping the message loop, long after the test's own reference
    // has gone.
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return listener.finished > 0; }));
    EXPECT_EQ (listener.text, "read failed");
}
