#pragma once

#include "library/WaveformSummaryCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The waveform of one row of the file list, in its "Waveform" column: one
    lane per file of the row, so that a multi-mono set shows its members
    stacked in channel order (the first on top), and a file of several
    channels divides its lane among them.

    The summaries come from the application's summary cache, which reads the
    files on a thread of its own; a lane stays empty until its summary has
    arrived, and a file that cannot be read as audio stays empty. A band of
    list background one pixel high stays above and below the drawing.

    Clicks go through to the table, so that clicking a thumbnail selects its
    row as any other cell does. Message thread only.
*/
class ThumbnailComponent final : public juce::Component
{
public:
    /**
        The drawing of a thumbnail: its lanes on a fixed dark background, with
        a 2-pixel margin left and right and a 1-pixel margin at top and bottom.

        It asks the cache for the summaries of the files it is given and keeps
        them while the files stay as they are on disk (path, size and
        modification time); a file changed on disk is asked for again. Given
        other files, or deleted, it cancels what it still waits for, so that a
        row that has left the screen costs nothing.
    */
    class WaveformDraw final : public juce::Component,
                               private WaveformSummaryCache::Requester
    {
    public:
        /** The cache must outlive the draw. */
        explicit WaveformDraw (WaveformSummaryCache& cache);

        /** Cancels the requests still waiting. */
        ~WaveformDraw() override;

        /** Shows these files, in row order (an empty array shows nothing). Files
            shown already and unchanged on disk keep their summaries; the others
            are asked for. Reads nothing but the files' sizes and times.
            Message thread only.
        */
        void setFiles (const juce::Array<juce::File>& files);

        /** The files shown, in row order. */
        juce::Array<juce::File> getFiles() const;

        /** The number of lanes whose summary has arrived (and is drawn). */
        int getNumSummariesShown() const noexcept;

        /** True while a file still waits for its summary. */
        bool isWaiting() const noexcept;

        /** The wave, and the background behind it; fixed, whatever the colour scheme. */
        const juce::Colour waveColour { 0xff00c080 };
        const juce::Colour backgroundColour { 0xff001010 };

        void paint (juce::Graphics& g) override;
        void lookAndFeelChanged() override;

    private:
        /** One file of the row and what is known of it. */
        struct Lane
        {
            juce::File file;
            juce::int64 size = 0, modified = 0;     ///< the file as it was when its summary was asked for
            WaveformSummary::Ptr summary;
            bool waiting = false;

            void readSizeAndTime();
        };

        void waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr summary) override;

        /** Takes the summary when the cache knows it, else asks for it (unless the file is gone or unreadable). */
        void ask (Lane& lane);

        WaveformSummaryCache& summaries;
        std::vector<Lane> lanes;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDraw)
    };

    /** The cache must outlive the thumbnail. */
    explicit ThumbnailComponent (WaveformSummaryCache& cache);

    WaveformDraw& getWaveformDraw() noexcept { return waveformDraw; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    WaveformDraw waveformDraw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailComponent)
};
