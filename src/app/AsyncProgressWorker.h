#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/**
    The common base of the long background jobs: a thread that runs doWork()
    once, publishes its progress as an atomic fraction and, when it is done,
    tells its listeners on the message thread.

    Always held by a juce::ReferenceCountedObjectPtr. Between startThread() and
    the delivery of workerDidFinish the worker keeps a reference to itself, so
    dropping every other reference while it runs is safe.

    The outcome is the result text: empty on success, otherwise a message.
    A job stopped by signalThreadShouldExit() returns canceledText; callers
    tell a cancel from a failure with threadShouldExit().
*/
class AsyncProgressWorker : public juce::ReferenceCountedObject,
                            public juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AsyncProgressWorker>;

    /** Told about the job's course; every call arrives on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void workerDidStart (AsyncProgressWorker* worker) = 0;
        virtual void workerStatusChanged (AsyncProgressWorker* worker, const juce::String& text) = 0;
        virtual void workerDidFinish (AsyncProgressWorker* worker) = 0;
    };

    /** The result text of a job that stopped because it was asked to. */
    static constexpr const char* canceledText = "canceled";

    explicit AsyncProgressWorker (const juce::String& nameOfThread);
    ~AsyncProgressWorker() override;

    /** Starts the job's thread. Message thread only; a worker runs once. */
    void startThread();

    /** Sets progress to 0 and tells every listener workerDidStart, last
        registered first. Message thread only.
    */
    void notifyDidStart();

    /** What doWork returned. Valid once workerDidFinish has been delivered. */
    juce::String getResultText() const;

    void addListener (Listener* listener)       { listeners.add (listener); }
    void removeListener (Listener* listener)    { listeners.remove (listener); }

    /** Fraction done, 0.0 to 1.0: written by the worker thread, read anywhere. */
    std::atomic<double> progress { 0.0 };

protected:
    /** Does the job on the worker thread, storing progress as it goes and
        checking threadShouldExit() often. Returns an empty string on success.
    */
    virtual juce::String doWork() = 0;

private:
    void run() final;
    void deliverFinish();

    juce::ListenerList<Listener> listeners;
    juce::String resultText;
    Ptr selfWhileRunning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncProgressWorker)
};
