#include "app/AsyncProgressWorker.h"

AsyncProgressWorker::AsyncProgressWorker (const juce::String& nameOfThread)
    : juce::Thread (nameOfThread)
{
}

AsyncProgressWorker::~AsyncProgressWorker()
{
    // The self reference keeps a started worker alive until its thread has
    // ended, so by now there is nothing left to stop.
    jassert (! isThreadRunning());
}

void AsyncProgressWorker::startThread()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (selfWhileRunning == nullptr); // a worker runs once

    selfWhileRunning = this;

    if (! juce::Thread::startThread())
    {
        resultText = "The background job could not be started.";
        deliverFinish();
    }
}

void AsyncProgressWorker::notifyDidStart()
{
    JUCE_ASSERT_MESSAGE_THREAD
    progress.store (0.0);
    listeners.call ([this] (Listener& l) { l.workerDidStart (this); });
}

juce::String AsyncProgressWorker::getResultText() const
{
    return resultText;
}

void AsyncProgressWorker::run()
{
    resultText = doWork();

    Ptr self (this);

    // Without a message loop (at shutdown) there is nobody left to tell.
    juce::MessageManager::callAsync ([self]
    {
        // The thread is at most a few instructions from its end here.
        self->waitForThreadToExit (-1);
        self->deliverFinish();
    });
}

void AsyncProgressWorker::deliverFinish()
{
    JUCE_ASSERT_MESSAGE_THREAD

    listeners.call ([this] (Listener& l) { l.workerDidFinish (this); });

    // May delete this worker when nobody else holds it: nothing may follow.
    selfWhileRunning = nullptr;
}
