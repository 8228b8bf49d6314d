#pragma once

#include "app/AsyncProgressWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The small modal window shown while a background job runs: a message, a
    status line, a progress bar and a Cancel button (Escape too).

    Cancel only asks the job's thread to stop; the window stays until the job
    has ended, then deletes itself and calls onFinished exactly once, on the
    message thread. The user cannot close it any other way. It shows no error
    itself: the caller reads the worker's result text.
*/
class AsyncProgressDialog final : public juce::TopLevelWindow,
                                  private juce::Timer,
                                  private AsyncProgressWorker::Listener
{
public:
    using FinishedCallback = std::function<void (AsyncProgressWorker::Ptr)>;

    /** Creates the dialog over the active window and shows it modally; does
        not start the worker. Message thread only.
    */
    static juce::Component::SafePointer<AsyncProgressDialog> showAsync (AsyncProgressWorker::Ptr worker,
                                                                       const juce::String& message,
                                                                       FinishedCallback onFinished);

    /** The whole starting sequence of a job: shows the dialog, tells the
        worker's listeners that it started and starts its thread.
        Message thread only.
    */
    static juce::Component::SafePointer<AsyncProgressDialog> launch (AsyncProgressWorker::Ptr worker,
                                                                    const juce::String& message,
                                                                    FinishedCallback onFinished);

    /** The title of every progress dialog. */
    static constexpr const char* title = "Work in progress...";

    ~AsyncProgressDialog() override;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    int getDesktopWindowStyleFlags() const override;

    /** A close request from the window manager is ignored: only Cancel and the
        end of the job close the dialog.
    */
    void userTriedToCloseWindow() override {}

private:
    AsyncProgressDialog (AsyncProgressWorker::Ptr worker, const juce::String& message, FinishedCallback onFinished);

    void timerCallback() override;
    void workerDidStart (AsyncProgressWorker*) override {}
    void workerStatusChanged (AsyncProgressWorker*, const juce::String& text) override;
    void workerDidFinish (AsyncProgressWorker*) override;

    juce::ComponentDragger dragger;
    juce::Point<int> mouseDownPosition;
    AsyncProgressWorker::Ptr worker;
    FinishedCallback onFinished;
    juce::Label messageLabel, statusLabel;
    double progressValue = 0.0;
    juce::ProgressBar progressBar { progressValue };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncProgressDialog)
};
