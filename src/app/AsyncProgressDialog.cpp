/*
 * Shows a background job's progress in a modal window that deletes itself. showAsync builds the
 * dialog and enters a modal state that deletes it when dismissed, and launch then announces the
 * start and starts the worker's thread. The dialog listens to the worker for status text and for
 * the finish notice. A 100 ms timer copies the atomic progress into the value the bar reads, and
 * also ends the modal state once the thread has stopped. Dismissal runs the destructor, which
 * unregisters, calls onFinished with the worker and then drops its reference.
 */
#include "app/AsyncProgressDialog.h"

namespace
{
    // 400 by 124 fits the layout in resized exactly: a 16 margin, three 20-pixel rows, an 8-pixel
    // gap, a 24-pixel button and a 16 margin.
    constexpr int defaultWidth = 400;
    constexpr int defaultHeight = 124;
    constexpr int margin = 16;
    constexpr int rowHeight = 20;
    constexpr int buttonWidth = 96;
    constexpr int buttonHeight = 24;
    constexpr int buttonGap = 8;
    constexpr int pollIntervalMs = 100;
}

juce::Component::SafePointer<AsyncProgressDialog> AsyncProgressDialog::showAsync (AsyncProgressWorker::Ptr worker,
                                                                                 const juce::String& message,
                                                                                 FinishedCallback onFinished)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (worker != nullptr);

    auto* dialog = new AsyncProgressDialog (std::move (worker), message, std::move (onFinished));
    juce::Component::SafePointer<AsyncProgressDialog> safe (dialog);
    // The third argument makes the modal manager delete the dialog when its modal state ends,
    // which is what runs the destructor and onFinished; the SafePointer lets callers notice the
    // deletion.
    dialog->enterModalState (true, nullptr, true);
    return safe;
}

juce::Component::SafePointer<AsyncProgressDialog> AsyncProgressDialog::launch (AsyncProgressWorker::Ptr worker,
                                                                              const juce::String& message,
                                                                              FinishedCallback onFinished)
{
    // The dialog is shown and listening before anything is announced or started, so it hears
    // workerDidStart, and also the workerDidFinish that startThread delivers at once when the
    // thread cannot start.
    auto dialog = showAsync (worker, message, std::move (onFinished));
    worker->notifyDidStart();
    worker->startThread();
    return dialog;
}

AsyncProgressDialog::AsyncProgressDialog (AsyncProgressWorker::Ptr workerToShow,
                                          const juce::String& message,
                                          FinishedCallback finished)
    : juce::TopLevelWindow (title, true),
      worker (std::move (workerToShow)),
      onFinished (std::move (finished))
{
    setName (title);
    setUsingNativeTitleBar (true);
    setDropShadowEnabled (true);

    for (auto* label : { &messageLabel, &statusLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    messageLabel.setText (message, juce::dontSendNotification);
    addAndMakeVisible (progressBar);

    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    // Only a request: the dialog stays until doWork notices threadShouldExit and the thread ends.
    cancelButton.onClick = [this] { worker->signalThreadShouldExit(); };
    addAndMakeVisible (cancelButton);

    setSize (defaultWidth, defaultHeight);
    startTimer (pollIntervalMs);
    worker->addListener (this);
    centreAroundComponent (nullptr, getWidth(), getHeight());
    setVisible (true);
}

AsyncProgressDialog::~AsyncProgressDialog()
{
    // The timer and listener go first so no callback reaches a dialog being destroyed; the
    // worker's result text is already set by then, since run stores it before the thread ends.
    stopTimer();
    worker->removeListener (this);

    if (onFinished != nullptr)
        onFinished (worker);

    worker = nullptr;
}

int AsyncProgressDialog::getDesktopWindowStyleFlags() const
{
    // Title bar and shadow only, with no close or minimise button.
    return juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow;
}

void AsyncProgressDialog::resized()
{
    // Worked for the default 400 by 124: w is 368 and h is 92, the three rows take 20 each, r is
    // 32 and g is 8, so the button sits at y 84 with exactly 24 left; the jmin and jmax calls keep
    // every size at zero or above in a smaller window.
    const int w = juce::jmax (getWidth() - 2 * margin, 0);
    const int h = juce::jmax (getHeight() - 2 * margin, 0);

    const int a = juce::jmin (h, rowHeight);
    const int b = juce::jmin (h - a, rowHeight);
    const int s = juce::jmin (h - a - b, rowHeight);
    const int r = h - a - b - s;
    const int g = juce::jmin (r, buttonGap);

    messageLabel.setBounds (margin, margin, w, a);
    statusLabel.setBounds (margin, margin + a, w, b);
    progressBar.setBounds (margin, margin + a + b, w, s);

    int buttonY = margin + a + b + s + g;

    // When less than a button's height remains below the gap, the button moves up by half the
    // shortfall; for a height of 110, r - g is 10 and the button rises by 7 to y 77.
    if (r - g < buttonHeight)
        buttonY -= (buttonHeight - (r - g)) / 2;

    cancelButton.setBounds ((w - buttonWidth) / 2 + margin, buttonY, buttonWidth, buttonHeight);
}

void AsyncProgressDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
}

void AsyncProgressDialog::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.getPosition();
    // The labels pass clicks through, so dragging anywhere on the window's background moves the
    // window.
    dragger.startDraggingComponent (this, e);
}

void AsyncProgressDialog::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);
}

void AsyncProgressDialog::timerCallback()
{
    // The worker thread never touches the component: the bar reads progressValue only on the
    // message thread, and the check below closes the dialog once the thread has ended, even before
    // workerDidFinish arrives.
    progressValue = worker->progress.load();

    if (! worker->isThreadRunning())
        exitModalState (0);
}

void AsyncProgressDialog::workerStatusChanged (AsyncProgressWorker*, const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void AsyncProgressDialog::workerDidFinish (AsyncProgressWorker*)
{
    exitModalState (0);
}
