#pragma once

#include "app/AsyncProgressWorker.h"

#include <juce_core/juce_core.h>

#include <functional>

/**
    How the models reach the user: the questions they ask, the errors they
    report, the file names they ask for and the background jobs they run
    behind a progress dialog. The models hold only this interface; the
    program's implementation (AppUIBehaviour) shows message boxes, the file
    chooser and the progress dialog, and the tests answer through a scripted
    one, as a user would.

    Every call is made and answered on the message thread, and every callback
    is called at most once. A caller that may be gone before the answer comes
    guards its callback itself (a weak reference).
*/
class UIBehaviour
{
public:
    virtual ~UIBehaviour() = default;

    /** A question with buttons. */
    struct Question
    {
        enum class Icon { question, warning, info };

        Icon icon = Icon::question;
        juce::String title;
        juce::String message;
        juce::StringArray buttons;   ///< left to right; the last one is the cancelling one
    };

    /** Shows the question without waiting. onResult (when set) gets the
        answer numbered as the program's message boxes number it: the first
        button 1, the second 2 and so on, except the last button, which (like
        closing the box) gives 0.
    */
    virtual void askAsync (const Question& question, std::function<void (int)> onResult) = 0;

    /** Reports a failure the user must see ("ERROR" with one button). */
    virtual void showError (const juce::String& message) = 0;

    /** What the file name to save under is asked with. */
    struct SaveTarget
    {
        juce::String title;             ///< the chooser's title
        juce::File initialFile;         ///< where it starts
        juce::String patterns;          ///< wildcards separated by ';'
    };

    /** Asks for a file name to save under; the chooser itself asks before an
        existing file is replaced. onChosen gets the file, or an invalid file
        when the user chose nothing (or another choice was already open).
    */
    virtual void chooseFileToSaveAsync (const SaveTarget& target, std::function<void (const juce::File&)> onChosen) = 0;

    /** Starts the worker (notifyDidStart, then its thread) behind a progress
        dialog with this message, through which the user may cancel it;
        onFinished gets the worker on the message thread once it has ended,
        successfully or not. The dialog shows no error itself: the caller
        reads the worker's result text.
    */
    virtual void runJobAsync (AsyncProgressWorker::Ptr worker, const juce::String& message,
                              std::function<void (AsyncProgressWorker::Ptr)> onFinished) = 0;
};
