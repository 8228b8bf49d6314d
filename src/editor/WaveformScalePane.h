#pragma once

#include "editor/RulerSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The time ruler above the waveform. The pane only clips: its content is
    as wide as the plot and is moved along with it by the owner, so that the
    ruler's times line up with the plot's.

    Message thread only.
*/
class WaveformScalePane final : public juce::Component
{
public:
    /**
        The ruler itself: a line and a label at every major step of the time
        of day, ticks at every minor step. Times are the recording's time of
        day: the time offset plus the seconds from the start of the list.
    */
    class ContentPane final : public juce::Component
    {
    public:
        ContentPane();

        static constexpr juce::uint32 backgroundArgb = 0xff202020;
        static constexpr juce::uint32 foregroundArgb = 0xffc0c0c0;

        /** The time of day at the start of the list, in seconds. Repaints. */
        void setTimeOffset (double seconds);
        double getTimeOffset() const noexcept           { return timeOffset; }

        /** The length of the list in seconds; recomputes the steps and repaints. */
        void setDuration (double seconds);
        double getDuration() const noexcept             { return duration; }

        /** Pixels kept free at either side, as the plot keeps them; recomputes the steps. */
        void setMargins (int left, int right);
        int getLeftMargin() const noexcept              { return leftMargin; }
        int getRightMargin() const noexcept             { return rightMargin; }

        /** Chooses the steps again for the width between the margins. */
        void updateSteps();
        const RulerSteps& getSteps() const noexcept     { return steps; }

        /** The x of a time of day: the width between the margins spread over the duration. */
        double timeOfDayToX (double timeOfDay) const noexcept;

        /** The font of the labels. */
        juce::Font getLabelFont() const                 { return {}; }

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void resized() override;
        void parentSizeChanged() override;

    private:
        double timeOffset = 0.0, duration = 0.0;
        int leftMargin = 0, rightMargin = 0;
        RulerSteps steps;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentPane)
    };

    WaveformScalePane();

    ContentPane& getContent() noexcept { return content; }

    void paint (juce::Graphics& g) override;

private:
    ContentPane content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformScalePane)
};
