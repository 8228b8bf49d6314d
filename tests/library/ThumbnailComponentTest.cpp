// The waveform thumbnails of the file list: the component alone over real WAV
// files in a temporary folder, and the list pane's "Waveform" column in a real
// window.

#include "app/AppGlobals.h"
#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "library/FileListModelImpl.h"
#include "library/FileListPaneImpl.h"
#include "library/ThumbnailComponent.h"
#include "library/WavFixtures.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <functional>
#include <vector>

using wavebay::test::makeFolder;
using wavebay::test::pumpUntil;
using wavebay::test::TemporaryFolder;

namespace
{
    /** Writes a 16-bit 48 kHz WAV file of the given samples. */
    void writeWav (const juce::File& file, int numChannels, int frames, const std::function<float (int channel, int frame)>& sample)
    {
        wavebay::test::writeWav (file, { numChannels, 16, false, 48000.0, frames, {} }, sample);
    }

    /** A square wave between -amplitude and +amplitude, so that every pixel
        column of a thumbnail shows a bar of exactly that height.
    */
    float square (float amplitude, int frame)
    {
        constexpr int halfPeriod = 16;     // frames; far below what one pixel column covers
        return (frame / halfPeriod) % 2 == 0 ? amplitude : -amplitude;
    }

    /** Writes a WAV file whose channel c is a square wave of amplitudes[c]. */
    void writeSquareWav (const juce::File& file, const std::vector<float>& amplitudes, int frames = 48000)
    {
        writeWav (file, (int) amplitudes.size(), frames, [&amplitudes] (int c, int i) { return square (amplitudes[(size_t) c], i); });
    }

    /** Moves the file's modification time on by some seconds: times are kept in
        whole seconds, so a rewrite within the same second would look unchanged.
    */
    void touchLater (const juce::File& file, int seconds = 10)
    {
        ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (seconds)));
    }

    const juce::Colour drawBackground { 0xff001010 };

    bool isWave (juce::Colour c)
    {
        // #00c080, or an edge pixel covered by it at least half way.
        return c.getRed() < 0x40 && c.getGreen() > 0x68 && c.getBlue() > 0x48;
    }

    /** The spans of wave pixels down one column of the image, as [start, end) rows. */
    std::vector<juce::Range<int>> waveRunsAt (const juce::Image& image, int x)
    {
        std::vector<juce::Range<int>> runs;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (! isWave (image.getPixelAt (x, y)))
                continue;

            if (! runs.empty() && runs.back().getEnd() == y)
                runs.back().setEnd (y + 1);
            else
                runs.push_back ({ y, y + 1 });
        }

        return runs;
    }

    int countWavePixels (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += isWave (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    /** True while this process has the file open (the cache's thread reading it). */
    bool isOpenInThisProcess (const juce::File& file)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFiles))
            if (entry.getFile().getLinkedTarget() == file)
                return true;

        return false;
    }

    juce::Image snapshotOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    //==============================================================================
    /** The component alone, with a cache of its own. */
    class ThumbnailFixture : public testing::Test
    {
    protected:
        ThumbnailFixture()
        {
            registerAppAudioFormats (formats);
        }

        std::unique_ptr<ThumbnailComponent> makeThumbnail (const juce::Array<juce::File>& files, int width = 200, int height = 82)
        {
            auto thumbnail = std::make_unique<ThumbnailComponent> (*cache);
            thumbnail->setSize (width, height);
            thumbnail->getWaveformDraw().setFiles (files);
            waitFor (*thumbnail);
            return thumbnail;
        }

        void waitFor (ThumbnailComponent& thumbnail)
        {
            EXPECT_TRUE (pumpUntil ([&] { return ! thumbnail.getWaveformDraw().isWaiting() && cache->getNumPending() == 0; }));
        }

        juce::AudioFormatManager formats;
        std::unique_ptr<WaveformSummaryCache> cache = std::make_unique<WaveformSummaryCache> (formats);
        TemporaryFolder temp;
    };

    /** Where the painter puts channel k of file i among n files, in the thumbnail's pixels. */
    juce::Rectangle<int> channelArea (juce::Rectangle<int> thumbnailBounds, int file, int numFiles, int channel, int numChannels)
    {
        const auto inner = thumbnailBounds.reduced (0, 1).reduced (2, 1);
        const auto laneTop = inner.getY() + file * inner.getHeight() / numFiles;
        const auto laneBottom = inner.getY() + (file + 1) * inner.getHeight() / numFiles;
        const auto top = laneTop + channel * (laneBottom - laneTop) / numChannels;
        const auto bottom = laneTop + (channel + 1) * (laneBottom - laneTop) / numChannels;
        return { inner.getX(), top, inner.getWidth(), bottom - top };
    }
}

//==============================================================================
// One lane per file, in row order, first on top; a file's channels share its
// lane; each bar is as high as its amplitude, centred in its place; a 2-pixel
// margin left and right, a 1-pixel margin inside a 1-pixel band of list
// background at top and bottom.
TEST_F (ThumbnailFixture, LanesFollowTheFilesOfTheRow)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<float>> files;     ///< per file, the amplitude of each channel
    };

    const Case cases[] {
        { "a mono file",                        { { 0.8f } } },
        { "a stereo file: one lane",            { { 0.9f, 0.4f } } },
        { "a four-member set, first on top",    { { 0.9f }, { 0.7f }, { 0.5f }, { 0.3f } } },
        { "two stereo files",                   { { 0.9f, 0.5f }, { 0.7f, 0.3f } } },
        { "a six-channel file",                 { { 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f } } },
    };

    int caseNumber = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<juce::File> files;

        for (size_t i = 0; i < c.files.size(); ++i)
        {
            files.add (temp.getChildFile ("case" + juce::String (caseNumber) + "_" + juce::String ((int) i + 1) + ".wav"));
            writeSquareWav (files.getLast(), c.files[i]);
        }

        ++caseNumber;
        const auto thumbnail = makeThumbnail (files);
        EXPECT_EQ (thumbnail->getWaveformDraw().getNumSummariesShown(), files.size());
        const auto image = snapshotOf (*thumbnail);
        const auto bounds = thumbnail->getLocalBounds();

        // Every pixel column of the drawing shows the same bars: one per channel, top to bottom.
        for (const auto x : { 2, 50, 100, 197 })
        {
            SCOPED_TRACE ("x " + juce::String (x));
            std::vector<juce::Range<int>> expected;

            for (int i = 0; i < (int) c.files.size(); ++i)
            {
                const auto numChannels = (int) c.files[(size_t) i].size();

                for (int k = 0; k < numChannels; ++k)
                {
                    const auto area = channelArea (bounds, i, (int) c.files.size(), k, numChannels).toFloat();
                    const auto half = c.files[(size_t) i][(size_t) k] * area.getHeight() * 0.5f;
                    expected.push_back ({ juce::roundToInt (area.getCentreY() - half), juce::roundToInt (area.getCentreY() + half) });
                }
            }

            const auto runs = waveRunsAt (image, x);
            ASSERT_EQ (runs.size(), expected.size());

            for (size_t r = 0; r < runs.size(); ++r)
            {
                EXPECT_NEAR (runs[r].getStart(), expected[r].getStart(), 1) << "bar " << r;
                EXPECT_NEAR (runs[r].getEnd(), expected[r].getEnd(), 1) << "bar " << r;
            }
        }

        // The margins: nothing drawn in the two columns at each side, the
        // draw's background in the row below the top band, the list's in the bands.
        for (const auto x : { 0, 1, 198, 199 })
            EXPECT_TRUE (waveRunsAt (image, x).empty()) << "x " << x;

        const auto listBackground = thumbnail->findColour (juce::ListBox::backgroundColourId);

        for (int x = 0; x < image.getWidth(); x += 13)
        {
            EXPECT_EQ (image.getPixelAt (x, 0), listBackground) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, image.getHeight() - 1), listBackground) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, 1), drawBackground) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, image.getHeight() - 2), drawBackground) << "x " << x;
        }
    }
}

//==============================================================================
// Widening stretches the waveform over the new width less the margins: a file
// with sound only in its first half fills the left half of any width.
TEST_F (ThumbnailFixture, StretchesOverTheWidth)
{
    const auto file = temp.getChildFile ("half.wav");
    writeWav (file, 1, 96000, [] (int, int i) { return i < 48000 ? square (0.8f, i) : 0.0f; });

    for (const auto width : { 44, 104, 404 })
    {
        SCOPED_TRACE ("width " + juce::String (width));
        const auto thumbnail = makeThumbnail ({ file }, width, 40);
        const auto image = snapshotOf (*thumbnail);
        const auto innerWidth = width - 4;

        EXPECT_FALSE (waveRunsAt (image, 2).empty());
        EXPECT_FALSE (waveRunsAt (image, 2 + innerWidth / 2 - 2).empty());

        // The second half is silence: a line one pixel thin, never a bar.
        for (const auto x : { 2 + innerWidth / 2 + 1, width - 3 })
            for (const auto& run : waveRunsAt (image, x))
                EXPECT_LE (run.getLength(), 1) << "x " << x;
    }
}

//==============================================================================
// A cell narrower than 5 pixels, or too flat for a drawing, shows only
// background, whatever it holds.
TEST_F (ThumbnailFixture, NarrowOrFlatCellsShowOnlyBackground)
{
    const auto file = temp.getChildFile ("loud.wav");
    writeSquareWav (file, { 1.0f, 1.0f });

    struct Size { int width, height; };

    for (const auto size : { Size { 0, 30 }, Size { 1, 30 }, Size { 3, 30 }, Size { 4, 30 }, Size { 4, 1 },
                             Size { 200, 0 }, Size { 200, 1 }, Size { 200, 2 }, Size { 200, 3 }, Size { 0, 0 } })
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        const auto thumbnail = makeThumbnail ({ file, file }, size.width, size.height);
        ASSERT_EQ (thumbnail->getWaveformDraw().getNumSummariesShown(), 2);

        if (size.width == 0 || size.height == 0)
            continue;

        const auto image = snapshotOf (*thumbnail);
        EXPECT_EQ (countWavePixels (image), 0);

        // Only the draw's background between the bands.
        for (int y = 1; y < size.height - 1; ++y)
        {
            for (int x = 0; x < size.width; ++x)
            {
                EXPECT_EQ (image.getPixelAt (x, y), drawBackground) << x << ", " << y;
            }
        }
    }
}

//==============================================================================
// Painting a part (the clip) gives the same pixels as painting the whole.
TEST_F (ThumbnailFixture, APartPaintsAsTheWhole)
{
    juce::Array<juce::File> files;

    for (int i = 1; i <= 4; ++i)
    {
        files.add (temp.getChildFile ("take_" + juce::String (i) + ".wav"));
        writeSquareWav (files.getLast(), { 0.2f * (float) i });
    }

    const auto thumbnail = makeThumbnail (files, 200, 82);
    const auto whole = snapshotOf (*thumbnail);

    for (const auto part : { juce::Rectangle<int> (0, 0, 7, 82), juce::Rectangle<int> (60, 10, 33, 25), juce::Rectangle<int> (150, 40, 50, 42) })
    {
        const auto image = thumbnail->createComponentSnapshot (part, true, 1.0f);

        for (int y = 0; y < part.getHeight(); ++y)
            for (int x = 0; x < part.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), whole.getPixelAt (part.getX() + x, part.getY() + y))
                    << part.toString() << " at " << x << ", " << y;
    }
}

//==============================================================================
// Files that cannot be read as audio leave their lanes empty, and the other
// files of the row are drawn as usual.
TEST_F (ThumbnailFixture, UnreadableFilesStayEmpty)
{
    const auto good = temp.getChildFile ("good.wav");
    writeSquareWav (good, { 0.8f });

    const auto text = temp.getChildFile ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("These are words, not sound.\n"));

    const auto empty = temp.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create());

    // A WAV file cut short inside its header.
    const auto cut = temp.getChildFile ("cut.wav");
    writeSquareWav (cut, { 0.8f });
    {
        juce::MemoryBlock start;
        ASSERT_TRUE (cut.loadFileAsData (start));
        start.setSize (30);
        ASSERT_TRUE (cut.replaceWithData (start.getData(), start.getSize()));
    }

    const auto missing = temp.getChildFile ("missing.wav");
    const auto folder = makeFolder (temp.getChildFile ("folder.wav"));

    for (const auto& file : { text, empty, cut, missing, folder })
    {
        SCOPED_TRACE (file.getFileName());
        const auto alone = makeThumbnail ({ file });
        EXPECT_EQ (alone->getWaveformDraw().getNumSummariesShown(), 0);
        EXPECT_EQ (countWavePixels (snapshotOf (*alone)), 0);

        // Second of two lanes: the first is drawn, the second is empty.
        const auto pair = makeThumbnail ({ good, file }, 200, 82);
        EXPECT_EQ (pair->getWaveformDraw().getNumSummariesShown(), 1);
        const auto image = snapshotOf (*pair);
        EXPECT_EQ (waveRunsAt (image, 100).size(), 1u);
        EXPECT_LT (waveRunsAt (image, 100).front().getEnd(), 42);
    }
}

//==============================================================================
// Given the same files, unchanged on disk, the thumbnail keeps what it has and
// asks for nothing; a member rewritten in place is read again, and only it.
TEST_F (ThumbnailFixture, KeepsSummariesUntilAFileChanges)
{
    juce::Array<juce::File> files;

    for (int i = 1; i <= 4; ++i)
    {
        files.add (temp.getChildFile ("take_TR" + juce::String (i) + ".wav"));
        writeSquareWav (files.getLast(), { 0.3f });
    }

    const auto thumbnail = makeThumbnail (files);
    auto& draw = thumbnail->getWaveformDraw();
    const auto before = snapshotOf (*thumbnail);

    for (int refresh = 0; refresh < 5; ++refresh)
    {
        draw.setFiles (files);
        EXPECT_FALSE (draw.isWaiting());
        EXPECT_EQ (draw.getNumSummariesShown(), 4);
        EXPECT_EQ (cache->getNumPending(), 0);
    }

    // The third member saved louder.
    writeSquareWav (files[2], { 0.9f });
    touchLater (files[2]);
    draw.setFiles (files);
    EXPECT_TRUE (draw.isWaiting());
    EXPECT_EQ (draw.getNumSummariesShown(), 3);
    waitFor (*thumbnail);
    EXPECT_EQ (draw.getNumSummariesShown(), 4);

    const auto after = snapshotOf (*thumbnail);
    const auto third = channelArea (thumbnail->getLocalBounds(), 2, 4, 0, 1);
    ASSERT_EQ (waveRunsAt (before, 100).size(), 4u);
    ASSERT_EQ (waveRunsAt (after, 100).size(), 4u);

    for (size_t lane = 0; lane < 4; ++lane)
    {
        const auto oldBar = waveRunsAt (before, 100)[lane], newBar = waveRunsAt (after, 100)[lane];

        if (lane == 2)
        {
            EXPECT_NEAR (newBar.getLength(), 0.9f * (float) third.getHeight(), 1.5f);
        }
        else
        {
            EXPECT_EQ (newBar, oldBar) << "lane " << lane;
        }
    }
}

//==============================================================================
// A file deleted while it is summarised leaves an empty lane; a thumbnail
// deleted while its file is summarised is never called back.
TEST_F (ThumbnailFixture, DeletedWhileSummarised)
{
    const auto longTake = temp.getChildFile ("long.wav");
    writeSquareWav (longTake, { 0.8f, 0.8f }, 48000 * 60);

    {
        ThumbnailComponent thumbnail (*cache);
        thumbnail.setSize (200, 40);
        thumbnail.getWaveformDraw().setFiles ({ longTake });
        // Deleted while the cache's thread reads it, so that a whole summary still comes.
        ASSERT_TRUE (pumpUntil ([&] { return isOpenInThisProcess (longTake); }, 10000));
        ASSERT_TRUE (longTake.deleteFile());
        waitFor (thumbnail);
        EXPECT_EQ (thumbnail.getWaveformDraw().getNumSummariesShown(), 0);
        EXPECT_EQ (countWavePixels (snapshotOf (thumbnail)), 0);
    }

    writeSquareWav (longTake, { 0.5f }, 48000 * 60);

    for (const auto delayMs : { 0, 5, 50 })
    {
        touchLater (longTake, delayMs + 1);
        auto thumbnail = std::make_unique<ThumbnailComponent> (*cache);
        thumbnail->getWaveformDraw().setFiles ({ longTake });
        wavebay::test::pumpFor (delayMs);
        thumbnail.reset();
        EXPECT_TRUE (pumpUntil ([this] { return cache->getNumPending() == 0; }));
        wavebay::test::pumpFor (20);
    }
}

//==============================================================================
namespace
{
    /** The list pane in a real window, with application globals of its own. */
    class ThumbnailListFixture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (temp.getChildFile ("settings.xml"));
            registerAppAudioFormats (globals->formatManager);
            model = std::make_unique<FileListModelImpl> (*globals);
        }

        void TearDown() override
        {
            if (pane != nullptr)
                pane->setLookAndFeel (nullptr);

            pane.reset();
            model.reset();
            globals.reset();
        }

        void openPane (juce::Rectangle<int> bounds = { 50, 50, 1000, 600 }, bool show = true)
        {
            pane = std::make_unique<FileListPaneImpl> (*globals, *model);
            pane->setBounds (bounds);

            if (! show)
                return;

            pane->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            pane->setVisible (true);
            pane->toFront (true);
            settle();
        }

        void list (const juce::File& folderToList)
        {
            model->setFolder (folderToList);
            ASSERT_TRUE (pumpUntil ([this] { return ! model->isLoading(); }));
            settle();
        }

        static void settle() { wavebay::test::pumpFor (100); }

        FileListPaneImpl::FLPTableListBox& table() { return pane->getTable(); }

        int rowOf (const juce::String& name) const
        {
            for (int i = 0; i < model->getNumListItems(); ++i)
                if (model->getListItem (i)->name == name)
                    return i;

            return -1;
        }

        ThumbnailComponent* thumbnailOfRow (int row)
        {
            return dynamic_cast<ThumbnailComponent*> (table().getCellComponent (FileListModel::waveformColumn, row));
        }

        /** Every thumbnail on screen has what it asked for. */
        bool allThumbnailsDone()
        {
            if (globals->waveformSummaries.getNumPending() > 0)
                return false;

            for (const auto row : rowsWithComponents())
                if (auto* thumbnail = thumbnailOfRow (row); thumbnail != nullptr && thumbnail->getWaveformDraw().isWaiting())
                    return false;

            return true;
        }

        /** The rows the table has components for: those on screen and a few spare ones below. */
        std::vector<int> rowsWithComponents()
        {
            std::vector<int> rows;

            for (int row = 0; row < table().getNumRows() + 32; ++row)
                if (table().getComponentForRowNumber (row) != nullptr)
                    rows.push_back (row);

            return rows;
        }

        // A press and release of the left button on a point of a component, through its window.
        static void click (juce::Component& component, juce::Point<int> point)
        {
            auto* peer = component.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto position = peer->getComponent().getLocalPoint (&component, point).toFloat();
            const auto source = juce::MouseInputSource::InputSourceType::mouse;
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (source, position, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, time);
            peer->handleMouseEvent (source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, time + 50);
            settle();
        }

        TemporaryFolder temp;
        juce::File folder = makeFolder (temp.getChildFile ("Recordings"));
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<FileListModelImpl> model;
        std::unique_ptr<FileListPaneImpl> pane;
    };
}

//==============================================================================
// Rows of audio get a thumbnail in the Waveform column (a set one lane per
// member, a stereo file one lane), rows of other files and the other columns
// none; clicking a thumbnail selects its row.
TEST_F (ThumbnailListFixture, AudioRowsShowTheirWaveforms)
{
    for (int i = 1; i <= 4; ++i)
        writeSquareWav (folder.getChildFile ("take_TR" + juce::String (i) + ".wav"), { 0.5f });

    writeSquareWav (folder.getChildFile ("stereo.wav"), { 0.5f, 0.5f });
    writeSquareWav (folder.getChildFile ("mono.wav"), { 0.5f });
    ASSERT_TRUE (folder.getChildFile ("notes.wav").replaceWithText ("no sound here"));
    ASSERT_TRUE (folder.getChildFile ("empty.wav").create());

    list (folder);
    openPane();
    table().setRowHeight (44);
    ASSERT_TRUE (pumpUntil ([this] { return allThumbnailsDone(); }));
    settle();

    struct Case { const char* row; int files; size_t bars; };

    for (const auto& c : { Case { "take_TR.wav", 4, 4 }, Case { "stereo.wav", 1, 2 }, Case { "mono.wav", 1, 1 } })
    {
        SCOPED_TRACE (c.row);
        const auto row = rowOf (c.row);
        ASSERT_GE (row, 0);
        auto* thumbnail = thumbnailOfRow (row);
        ASSERT_NE (thumbnail, nullptr);
        EXPECT_EQ (thumbnail->getWaveformDraw().getFiles().size(), c.files);
        EXPECT_EQ (thumbnail->getWaveformDraw().getNumSummariesShown(), c.files);

        auto& header = table().getHeader();
        EXPECT_EQ (thumbnail->getWidth(), header.getColumnWidth (FileListModel::waveformColumn));
        EXPECT_EQ (thumbnail->getHeight(), 44);
        EXPECT_EQ (waveRunsAt (snapshotOf (*thumbnail), thumbnail->getWidth() / 2).size(), c.bars);

        for (const auto column : { FileListModel::nameColumn, FileListModel::durationColumn, FileListModel::sizeColumn })
            EXPECT_EQ (dynamic_cast<ThumbnailComponent*> (table().getCellComponent (column, row)), nullptr);
    }

    for (const auto* name : { "notes.wav", "empty.wav" })
    {
        ASSERT_GE (rowOf (name), 0) << name;
        EXPECT_EQ (thumbnailOfRow (rowOf (name)), nullptr) << name;
    }

    // A click on a thumbnail selects its row.
    for (const auto* name : { "stereo.wav", "take_TR.wav" })
    {
        auto* thumbnail = thumbnailOfRow (rowOf (name));
        ASSERT_NE (thumbnail, nullptr);
        click (*thumbnail, thumbnail->getLocalBounds().getCentre());
        EXPECT_EQ (table().getNumSelectedRows(), 1);
        EXPECT_EQ (table().getSelectedRow(), rowOf (name)) << name;
    }
}

//==============================================================================
// Refreshes of the list keep the thumbnails as they are; a file saved in place
// is read again and its picture changes; a renamed file is shown under its new name.
TEST_F (ThumbnailListFixture, AFileChangedOnDiskIsReadAgain)
{
    const auto take = folder.getChildFile ("take.wav");
    writeSquareWav (take, { 0.2f, 0.2f });
    writeSquareWav (folder.getChildFile ("other.wav"), { 0.5f });

    list (folder);
    openPane();
    table().setRowHeight (44);
    ASSERT_TRUE (pumpUntil ([this] { return allThumbnailsDone(); }));

    auto* thumbnail = thumbnailOfRow (rowOf ("take.wav"));
    ASSERT_NE (thumbnail, nullptr);
    const auto x = thumbnail->getWidth() / 2;
    const auto quietBars = waveRunsAt (snapshotOf (*thumbnail), x);
    ASSERT_EQ (quietBars.size(), 2u);

    // Another file announced as changed: the rows are refreshed, the thumbnail stays.
    globals->notificationCenter.notifyFilesDidChange ({ folder.getChildFile ("other.wav") });
    table().updateContent();
    EXPECT_EQ (thumbnailOfRow (rowOf ("take.wav")), thumbnail);
    EXPECT_FALSE (thumbnail->getWaveformDraw().isWaiting());
    EXPECT_EQ (globals->waveformSummaries.getNumPending(), 0);

    // Saved louder in place, and announced as the editor announces a save.
    writeSquareWav (take, { 0.9f, 0.9f });
    touchLater (take);
    globals->notificationCenter.notifyFilesDidChange ({ take });

    EXPECT_TRUE (pumpUntil ([&]
    {
        auto* now = thumbnailOfRow (rowOf ("take.wav"));
        const auto bars = now != nullptr ? waveRunsAt (snapshotOf (*now), x) : std::vector<juce::Range<int>>();
        return bars.size() == 2 && bars[0].getLength() > quietBars[0].getLength() * 3;
    }));

    // Renamed: the row shows the file under its new name.
    const auto renamed = folder.getChildFile ("renamed.wav");
    ASSERT_TRUE (take.moveFileTo (renamed));
    globals->notificationCenter.notifyFilesDidRename (juce::Array<FileRenamePair> { FileRenamePair { take, renamed } });

    EXPECT_TRUE (pumpUntil ([&]
    {
        auto* now = rowOf ("renamed.wav") >= 0 ? thumbnailOfRow (rowOf ("renamed.wav")) : nullptr;
        return now != nullptr && now->getWaveformDraw().getFiles() == juce::Array<juce::File> { renamed }
            && now->getWaveformDraw().getNumSummariesShown() == 1;
    }));
}

//==============================================================================
// Rows that leave the screen cancel their requests: the files of rows
// scrolled away before their summaries came are never read, the rows the
// table keeps spare below a shorter list hold no files, and a closed list
// waits for nothing.
TEST_F (ThumbnailListFixture, RowsThatLeaveTheScreenCostNothing)
{
    constexpr int numFiles = 80;

    for (int i = 0; i < numFiles; ++i)
        writeSquareWav (folder.getChildFile (juce::String::formatted ("f%03d.wav", i)), { 0.5f }, 48000 * 5);

    list (folder);

    // The rows on screen ask for their files at once; the list is scrolled to
    // its end before the cache's thread can have read more than a few.
    openPane ({ 50, 50, 1000, 400 }, false);
    std::vector<juce::File> waitingAtTheTop;

    for (const auto row : rowsWithComponents())
        if (auto* thumbnail = thumbnailOfRow (row); thumbnail != nullptr && thumbnail->getWaveformDraw().isWaiting())
            waitingAtTheTop.push_back (thumbnail->getWaveformDraw().getFiles().getFirst());

    table().scrollToEnsureRowIsOnscreen (numFiles - 1);
    ASSERT_GE (waitingAtTheTop.size(), 5u);
    EXPECT_LE (globals->waveformSummaries.getNumPending(), table().getNumRowsOnScreen() + 5);

    ASSERT_TRUE (pumpUntil ([this] { return allThumbnailsDone(); }));
    EXPECT_NE (thumbnailOfRow (numFiles - 1), nullptr);
    EXPECT_EQ (thumbnailOfRow (numFiles - 1)->getWaveformDraw().getNumSummariesShown(), 1);

    // The thread may have read one or two before the scroll (their summaries
    // then still on the way to the message thread) or been under way with
    // one; all of them would be read without the cancelling.
    const auto read = (int) std::count_if (waitingAtTheTop.begin(), waitingAtTheTop.end(), [this] (const juce::File& file)
    {
        return globals->waveformSummaries.find (file) != nullptr;
    });
    EXPECT_LE (read, (int) waitingAtTheTop.size() / 3) << "of " << waitingAtTheTop.size();
    std::cout << "[ figures  ] files of rows scrolled away while waiting: " << waitingAtTheTop.size()
              << ", read all the same: " << read << std::endl;

    // A shorter list: no spare row below its end keeps a thumbnail of files.
    const auto shortFolder = makeFolder (temp.getChildFile ("Short"));
    writeSquareWav (shortFolder.getChildFile ("one.wav"), { 0.5f });
    writeSquareWav (shortFolder.getChildFile ("two.wav"), { 0.5f });
    list (shortFolder);
    ASSERT_EQ (table().getNumRows(), 2);
    ASSERT_TRUE (pumpUntil ([this] { return allThumbnailsDone(); }));

    for (const auto row : rowsWithComponents())
    {
        auto* thumbnail = thumbnailOfRow (row);

        if (row < 2)
        {
            EXPECT_NE (thumbnail, nullptr);
        }
        else if (thumbnail != nullptr)
        {
            EXPECT_TRUE (thumbnail->getWaveformDraw().getFiles().isEmpty()) << "row " << row;
        }
    }

    // Back to the long list, and the pane closed before its summaries came.
    for (int i = 0; i < numFiles; ++i)
        touchLater (folder.getChildFile (juce::String::formatted ("f%03d.wav", i)), 20);

    list (folder);
    pane.reset();
    EXPECT_LE (globals->waveformSummaries.getNumPending(), 1);
    EXPECT_TRUE (pumpUntil ([this] { return globals->waveformSummaries.getNumPending() == 0; }));
}

//==============================================================================
// The list over the shared corpus, read in place: every row of audio gets its
// thumbnail, the multi-mono set four lanes. Saves a screenshot.
TEST_F (ThumbnailListFixture, ShowsTheCorpus)
{
    const auto shared = wavebay::test::sharedFolder();

    if (shared == juce::File() || ! shared.getChildFile ("corpus/generated").isDirectory())
        GTEST_SKIP() << "needs the shared test corpus (corpus/generated beside the project, or WAVEBAY_SHARED_DIR)";

    const auto corpus = shared.getChildFile ("corpus/generated");
    globals->lookAndFeel.setColourScheme (0);
    list (corpus);
    openPane ({ 20, 20, 1330, 1000 });
    pane->setLookAndFeel (&globals->lookAndFeel);
    ASSERT_TRUE (pumpUntil ([this] { return allThumbnailsDone(); }, 60000));
    settle();

    int audioRows = 0, shown = 0;

    for (const auto row : rowsWithComponents())
    {
        if (row >= model->getNumListItems())
            continue;

        const auto* item = model->getListItem (row);
        auto* thumbnail = thumbnailOfRow (row);

        if (! item->files.getFirst()->hasAudioDetails())
        {
            EXPECT_EQ (thumbnail, nullptr) << item->name;
            continue;
        }

        ++audioRows;
        ASSERT_NE (thumbnail, nullptr) << item->name;
        EXPECT_EQ (thumbnail->getWaveformDraw().getFiles().size(), item->files.size()) << item->name;
        shown += thumbnail->getWaveformDraw().getNumSummariesShown() == item->files.size() ? 1 : 0;

        if (item->files.size() > 1)
        {
            EXPECT_EQ (waveRunsAt (snapshotOf (*thumbnail), thumbnail->getWidth() / 2).size(), (size_t) item->files.size()) << item->name;
        }
    }

    EXPECT_GT (audioRows, 30);
    EXPECT_GE (shown, audioRows - 3);
    std::cout << "[ figures  ] corpus rows on screen with audio: " << audioRows << ", thumbnails drawn: " << shown << std::endl;

    // The set selected, as a user looking at it would have it.
    table().selectRow (rowOf ("take_TR.wav"));
    settle();

    const auto shot = pane->createComponentSnapshot (pane->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (wavebay::test::saveScreenshot (shot, juce::File (WAVEBAY_SCREENSHOT_DIR).getChildFile ("file-list.png")));
}
