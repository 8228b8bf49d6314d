#include "edit/WaveCutList.h"
#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveSourceFileImpl.h"

#include "formats/AppAudioFormats.h"
#include "library/WavFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using wavebay::test::ScopedEnvironmentVariable;
using wavebay::test::TemporaryFolder;

namespace
{
    using juce::int64;

    //==========================================================================
    // Lists written as (source index, start, end) triples.
    struct Seg
    {
        int source;
        int64 start, end;
    };

    using Segs = std::vector<Seg>;

    // The sources of the list tests: three files, and a second source object
    // over the first file.
    enum SourceIndex
    {
        A,
        B,
        C,
        A2,
        numSources
    };

    const char* const sourceNames[] = { "A", "B", "C", "A2" };

    /** Real files in a folder of the test's own, and the program's formats. */
    class CutListFixture : public testing::Test
    {
    protected:
        CutListFixture()
        {
            registerAppAudioFormats (formats);
        }

        /** A source over a real file; fails the test when it does not open. */
        WaveSourceFile::Ptr openSource (const juce::File& file)
        {
            WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, juce::Array<juce::File> { file }, false));
            EXPECT_NE (source->getReader(), nullptr) << file.getFullPathName();
            return source;
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable tmpdir { "TMPDIR", folder.getChildFile ("tmp").getFullPathName() };
        juce::AudioFormatManager formats;
    };

    /** Sources that need only their identity: small files of silence. */
    class CutListOperationsTest : public CutListFixture
    {
    protected:
        void SetUp() override
        {
            folder.getChildFile ("tmp").createDirectory();

            for (const auto* name : { "a.wav", "b.wav", "c.wav" })
                wavebay::test::writeWav (folder.getChildFile (name), { 2, 16, false, 48000.0, 4800, {} });

            sources = { openSource (folder.getChildFile ("a.wav")), openSource (folder.getChildFile ("b.wav")),
                        openSource (folder.getChildFile ("c.wav")), openSource (folder.getChildFile ("a.wav")) };
        }

        WaveCutList makeList (const Segs& segs) const
        {
            WaveCutList list;

            for (const auto& seg : segs)
                list.append ({ sources[(size_t) seg.source], { seg.start, seg.end } });

            return list;
        }

        int indexOf (const WaveSourceFile* source) const
        {
            for (size_t i = 0; i < sources.size(); ++i)
                if (sources[i].get() == source)
                    return (int) i;

            return -1;
        }

        /** "A[0,100) B[5,6)", for readable failures. */
        std::string describe (const WaveCutList& list) const
        {
            std::string text;

            for (const auto& segment : list.getSegments())
            {
                const auto index = indexOf (segment.source.get());
                text += (text.empty() ? "" : " ") + std::string (index < 0 ? "?" : sourceNames[index]) + "["
                      + std::to_string (segment.range.start) + "," + std::to_string (segment.range.end) + ")";
            }

            return text;
        }

        std::string describe (const Segs& segs) const { return describe (makeList (segs)); }

        std::vector<WaveSourceFile::Ptr> sources;
    };

    //==========================================================================
    enum class Op
    {
        extract,
        insert,
        remove,
        merge,
        removeReinsertMerge
    };

    struct ListCase
    {
        const char* scenario;
        Segs before;
        Op op;
        int64 first, second; // range [first, second), or the insert position in first
        Segs other;           // the list inserted
        Segs expected;        // the extracted part, or the list after the operation
    };

    const Segs twoSegments { { A, 0, 100 }, { B, 0, 100 } };
    const Segs threeSegments { { A, 0, 100 }, { B, 200, 300 }, { C, 0, 100 } };
    const Segs tenOfC { { C, 0, 10 } };

    const ListCase listCases[] = {
        // extract: from inside one segment to inside the next gives two trimmed segments
        { "extract across two segments", twoSegments, Op::extract, 50, 150, {}, { { A, 50, 100 }, { B, 0, 50 } } },
        // extract: a range inside one segment gives one segment
        { "extract inside one segment", twoSegments, Op::extract, 10, 20, {}, { { A, 10, 20 } } },
        // extract: a whole segment in the middle comes along untouched
        { "extract across three segments", threeSegments, Op::extract, 50, 250, {}, { { A, 50, 100 }, { B, 200, 300 }, { C, 0, 50 } } },
        // extract: exactly one segment, no empty neighbour pieces
        { "extract exactly the second segment", twoSegments, Op::extract, 100, 200, {}, { { B, 0, 100 } } },
        // extract: the whole list is a copy of it
        { "extract the whole list", threeSegments, Op::extract, 0, 300, {}, threeSegments },
        // extract: a range past the end selects nothing
        { "extract beyond the end", twoSegments, Op::extract, 200, 300, {}, {} },
        // extract: a range reaching past the end is clipped to it
        { "extract partly beyond the end", twoSegments, Op::extract, 150, 500, {}, { { B, 50, 100 } } },
        // extract: a range reaching before 0 is clipped to 0
        { "extract from a negative start", twoSegments, Op::extract, -50, 50, {}, { { A, 0, 50 } } },
        // extract: empty and reversed ranges select nothing
        { "extract an empty range", twoSegments, Op::extract, 30, 30, {}, {} },
        { "extract a reversed range", twoSegments, Op::extract, 60, 30, {}, {} },
        // extract: from an empty list
        { "extract from an empty list", {}, Op::extract, 0, 10, {}, {} },

        // insert: inside a segment splits it around the inserted part
        { "insert inside a segment", twoSegments, Op::insert, 30, 0, tenOfC,
          { { A, 0, 30 }, { C, 0, 10 }, { A, 30, 100 }, { B, 0, 100 } } },
        // insert: the split keeps the segment's own source offsets
        { "insert into a segment with an offset", { { A, 100, 200 } }, Op::insert, 50, 0, { { C, 0, 10 }, { B, 5, 6 } },
          { { A, 100, 150 }, { C, 0, 10 }, { B, 5, 6 }, { A, 150, 200 } } },
        // insert: at 0 goes before the first segment
        { "insert at 0", twoSegments, Op::insert, 0, 0, tenOfC, { { C, 0, 10 }, { A, 0, 100 }, { B, 0, 100 } } },
        // insert: at a segment boundary splits nothing
        { "insert at a segment boundary", twoSegments, Op::insert, 100, 0, tenOfC, { { A, 0, 100 }, { C, 0, 10 }, { B, 0, 100 } } },
        // insert: at the total length appends
        { "insert at the end", twoSegments, Op::insert, 200, 0, tenOfC, { { A, 0, 100 }, { B, 0, 100 }, { C, 0, 10 } } },
        // insert: beyond the total length changes nothing
        { "insert beyond the end", twoSegments, Op::insert, 201, 0, tenOfC, twoSegments },
        // insert: before 0 changes nothing
        { "insert at a negative position", twoSegments, Op::insert, -1, 0, tenOfC, twoSegments },
        // insert: into an empty list at 0
        { "insert into an empty list", {}, Op::insert, 0, 0, tenOfC, tenOfC },
        // insert: an empty list does not split the segment it lands in
        { "insert an empty list", twoSegments, Op::insert, 30, 0, {}, twoSegments },

        // remove: inside one segment leaves its head and its tail
        { "remove inside one segment", { { A, 0, 100 } }, Op::remove, 10, 20, {}, { { A, 0, 10 }, { A, 20, 100 } } },
        // remove: the head of a segment with an offset keeps its tail
        { "remove the head of a segment", { { A, 1000, 1100 } }, Op::remove, 0, 10, {}, { { A, 1010, 1100 } } },
        // remove: the tail of a segment keeps its head
        { "remove the tail of a segment", { { A, 1000, 1100 } }, Op::remove, 90, 100, {}, { { A, 1000, 1090 } } },
        // remove: exactly one segment deletes it
        { "remove a whole segment", threeSegments, Op::remove, 100, 200, {}, { { A, 0, 100 }, { C, 0, 100 } } },
        // remove: across a boundary trims both neighbours
        { "remove across a boundary", twoSegments, Op::remove, 50, 150, {}, { { A, 0, 50 }, { B, 50, 100 } } },
        // remove: across three segments deletes the middle one
        { "remove across three segments", threeSegments, Op::remove, 50, 250, {}, { { A, 0, 50 }, { C, 50, 100 } } },
        // remove: the whole list leaves it empty
        { "remove the whole list", threeSegments, Op::remove, 0, 300, {}, {} },
        // remove: a range larger than the list on both sides leaves it empty
        { "remove more than the whole list", threeSegments, Op::remove, -10, 1000, {}, {} },
        // remove: beyond the end, empty and reversed ranges change nothing
        { "remove beyond the end", twoSegments, Op::remove, 200, 300, {}, twoSegments },
        { "remove an empty range", twoSegments, Op::remove, 20, 20, {}, twoSegments },
        { "remove a reversed range", twoSegments, Op::remove, 30, 20, {}, twoSegments },

        // merge: neighbours of one source object that continue each other join
        { "merge continuing neighbours", { { A, 0, 100 }, { A, 100, 200 } }, Op::merge, 0, 0, {}, { { A, 0, 200 } } },
        // merge: a chain of three joins into one
        { "merge a chain", { { A, 0, 100 }, { A, 100, 150 }, { A, 150, 200 } }, Op::merge, 0, 0, {}, { { A, 0, 200 } } },
        // merge: two source objects over the same file stay apart
        { "no merge across source objects", { { A, 0, 100 }, { A2, 100, 200 } }, Op::merge, 0, 0, {}, { { A, 0, 100 }, { A2, 100, 200 } } },
        // merge: a gap of one frame stays
        { "no merge over a gap", { { A, 0, 100 }, { A, 101, 200 } }, Op::merge, 0, 0, {}, { { A, 0, 100 }, { A, 101, 200 } } },
        // merge: ranges in reverse order stay
        { "no merge of reversed ranges", { { A, 100, 200 }, { A, 0, 100 } }, Op::merge, 0, 0, {}, { { A, 100, 200 }, { A, 0, 100 } } },
        // merge: only the continuing pair of a mixed list joins
        { "merge in a mixed list", { { A, 0, 10 }, { A, 10, 20 }, { B, 0, 5 }, { A, 20, 30 } }, Op::merge, 0, 0, {},
          { { A, 0, 20 }, { B, 0, 5 }, { A, 20, 30 } } },

        // remove, re-insert the removed part at the range start, merge: the list as before
        { "round trip inside one segment", { { A, 0, 1000 } }, Op::removeReinsertMerge, 100, 200, {}, { { A, 0, 1000 } } },
        { "round trip across segments", threeSegments, Op::removeReinsertMerge, 50, 250, {}, threeSegments },
        { "round trip of the whole list", threeSegments, Op::removeReinsertMerge, 0, 300, {}, threeSegments },
        { "round trip of the start", threeSegments, Op::removeReinsertMerge, 0, 50, {}, threeSegments },
        { "round trip of the end", threeSegments, Op::removeReinsertMerge, 250, 300, {}, threeSegments },
    };

    //==========================================================================
    /** Distinct, recognisable sample values: each file, channel and frame its own. */
    float rampValue (int fileId, int channel, int64 frame)
    {
        return (float) fileId * 0.25f + (float) channel * 0.125f + (float) frame / 65536.0f;
    }

    /** Writes a ramp of rampValue through the program's WAV writer (32 bits: float). */
    void writeRampWav (const juce::File& file, int fileId, int channels, int bits, int frames)
    {
        file.deleteFile();
        juce::mod::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0,
                                                                                 (unsigned int) channels, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int channel = 0; channel < channels; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                buffer.setSample (channel, frame, rampValue (fileId, channel, frame));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }

    constexpr float marker = -7.0f;

    /** A stereo destination prefilled with a marker that no file holds. */
    struct Destination
    {
        explicit Destination (int frames, int channels = 2) : buffer (channels, frames)
        {
            fill();
        }

        void fill()
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), marker, buffer.getNumSamples());
        }

        float* const* pointers() { return buffer.getArrayOfWritePointers(); }
        int channels() const { return buffer.getNumChannels(); }
        float at (int channel, int frame) const { return buffer.getSample (channel, frame); }

        juce::AudioBuffer<float> buffer;
    };

    /** A stretch of expected frames: frames [from, from + count) of a ramp file. */
    struct Expected
    {
        int fileId; // -1: cleared
        int64 from;
        int count;
    };

    class CutListReaderTest : public CutListFixture
    {
    protected:
        void SetUp() override { folder.getChildFile ("tmp").createDirectory(); }

        WaveSourceFile::Ptr rampSource (const juce::String& name, int fileId, int channels = 2, int bits = 32, int frames = 2000)
        {
            const auto file = folder.getChildFile (name);
            writeRampWav (file, fileId, channels, bits, frames);
            return openSource (file);
        }

        /** Checks the destination from frame `offset` on against stretches of ramps or silence. */
        static void expectFrames (const Destination& dest, const std::vector<Expected>& stretches, float tolerance = 0.0f,
                                  int offset = 0)
        {
            int frame = offset;

            for (const auto& stretch : stretches)
                for (int i = 0; i < stretch.count; ++i, ++frame)
                    for (int channel = 0; channel < dest.channels(); ++channel)
                    {
                        const auto wanted = stretch.fileId < 0 ? 0.0f : rampValue (stretch.fileId, channel, stretch.from + i);
                        ASSERT_NEAR (dest.at (channel, frame), wanted, tolerance)
                            << "frame " << frame << " channel " << channel;
                    }
        }
    };

    class CutListReaderBitsTest : public CutListReaderTest, public testing::WithParamInterface<int>
    {
    };
}

//==============================================================================
TEST_F (CutListOperationsTest, TableOfListOperations)
{
    for (const auto& c : listCases)
    {
        SCOPED_TRACE (c.scenario);
        auto list = makeList (c.before);

        switch (c.op)
        {
            case Op::extract:
            {
                const auto part = list.extractRange (c.first, c.second);
                EXPECT_EQ (describe (part), describe (c.expected));
                EXPECT_EQ (describe (list), describe (c.before)) << "extracting changed the list";
                break;
            }

            case Op::insert:
                list.insertCutList (makeList (c.other), c.first);
                EXPECT_EQ (describe (list), describe (c.expected));
                break;

            case Op::remove:
                list.removeRange (c.first, c.second);
                EXPECT_EQ (describe (list), describe (c.expected));
                break;

            case Op::merge:
            {
                const auto lengthBefore = list.getTotalLength();
                list.mergeAdjacentSegments();
                EXPECT_EQ (describe (list), describe (c.expected));
                EXPECT_EQ (list.getTotalLength(), lengthBefore);
                break;
            }

            case Op::removeReinsertMerge:
            {
                const auto removed = list.extractRange (c.first, c.second);
                list.removeRange (c.first, c.second);
                EXPECT_EQ (list.getTotalLength(), makeList (c.before).getTotalLength() - (c.second - c.first));
                list.insertCutList (removed, c.first);
                list.mergeAdjacentSegments();
                EXPECT_EQ (describe (list), describe (c.expected));
                break;
            }
        }

        EXPECT_EQ (list.getTotalLength(), makeList (c.op == Op::extract ? c.before : c.expected).getTotalLength());
    }
}

// A list can be inserted into itself: the copies are taken before the insertion.
TEST_F (CutListOperationsTest, InsertsAListIntoItself)
{
    auto list = makeList (twoSegments);
    list.insertCutList (list, 50);
    EXPECT_EQ (describe (list), describe (Segs { { A, 0, 50 }, { A, 0, 100 }, { B, 0, 100 }, { A, 50, 100 }, { B, 0, 100 } }));
}

// The list of a whole source covers it from 0 to its length; no source gives an empty list.
TEST_F (CutListOperationsTest, ListOfAWholeSource)
{
    const auto list = WaveCutList::ofWholeSource (sources[A]);
    EXPECT_EQ (describe (list), "A[0,4800)");
    EXPECT_EQ (list.getTotalLength(), 4800);
    EXPECT_TRUE (WaveCutList::ofWholeSource (nullptr).isEmpty());
}

// Copies share their sources.
TEST_F (CutListOperationsTest, CopiesShareSources)
{
    const auto list = makeList (twoSegments);
    const auto copy = list;
    EXPECT_EQ (copy.getSegments().front().source.get(), sources[A].get());
    EXPECT_EQ (describe (copy), describe (list));
}

// Thousands of random inserts, removes, extracts and merges agree with a plain frame-by-frame model.
TEST_F (CutListOperationsTest, RandomOperationsAgreeWithAFrameModel)
{
    using Model = std::vector<std::pair<int, int64>>;

    const auto expand = [this] (const WaveCutList& list)
    {
        Model frames;

        for (const auto& segment : list.getSegments())
            for (auto frame = segment.range.start; frame < segment.range.end; ++frame)
                frames.emplace_back (indexOf (segment.source.get()), frame);

        return frames;
    };

    const auto slice = [] (const Model& model, int64 start, int64 end)
    {
        const auto from = juce::jlimit ((int64) 0, (int64) model.size(), start);
        const auto to = juce::jlimit (from, (int64) model.size(), end);
        return Model (model.begin() + from, model.begin() + to);
    };

    std::mt19937 random (20240611u);
    const auto uniform = [&random] (int64 low, int64 high) { return std::uniform_int_distribution<int64> (low, high) (random); };

    constexpr int numSequences = 2000;
    constexpr int stepsPerSequence = 10;

    for (int sequence = 0; sequence < numSequences; ++sequence)
    {
        // A fresh list of one or two segments from random places of the files.
        WaveCutList list;
        Model model;

        for (auto n = uniform (1, 2); n > 0; --n)
        {
            const auto source = (int) uniform (0, numSources - 1);
            const auto start = uniform (0, 4000);
            list.append ({ sources[(size_t) source], { start, start + uniform (1, 60) } });
        }

        model = expand (list);

        for (int step = 0; step < stepsPerSequence; ++step)
        {
            const auto total = (int64) model.size();
            const auto position = [&] { return uniform (-5, total + 5); };
            const auto operation = uniform (0, 9);
            SCOPED_TRACE ("sequence " + std::to_string (sequence) + " step " + std::to_string (step) + " operation "
                          + std::to_string (operation) + " before " + describe (list));

            if (operation < 3)
            {
                // Insert a part of the list itself, or a new piece of a source.
                WaveCutList other;

                if (operation == 0)
                {
                    const auto start = position();
                    other = list.extractRange (start, position());
                }
                else
                {
                    const auto start = uniform (0, 4000);
                    other.append ({ sources[(size_t) uniform (0, numSources - 1)], { start, start + uniform (1, 40) } });
                }

                const auto otherFrames = expand (other);
                const auto at = total > 250 ? uniform (-5, 5) : position();
                list.insertCutList (other, at);

                if (0 <= at && at <= total)
                    model.insert (model.begin() + at, otherFrames.begin(), otherFrames.end());
            }
            else if (operation < 6 || total > 300)
            {
                const auto start = position();
                const auto end = position();
                list.removeRange (start, end);

                if (start < end)
                {
                    const auto from = juce::jlimit ((int64) 0, total, start);
                    const auto to = juce::jlimit (from, total, end);
                    model.erase (model.begin() + from, model.begin() + to);
                }
            }
            else if (operation < 9)
            {
                const auto start = position();
                const auto end = position();
                const auto part = list.extractRange (start, end);
                ASSERT_EQ (expand (part), start < end ? slice (model, start, end) : Model {});
            }
            else
            {
                list.mergeAdjacentSegments();
                const auto& segments = list.getSegments();

                for (auto a = segments.begin(); a != segments.end() && std::next (a) != segments.end(); ++a)
                    ASSERT_FALSE (a->source == std::next (a)->source && a->range.end == std::next (a)->range.start)
                        << "a continuing pair is left after merging";
            }

            ASSERT_EQ (list.getTotalLength(), (int64) model.size());
            ASSERT_EQ (expand (list), model);

            for (const auto& segment : list.getSegments())
                ASSERT_GT (segment.getLength(), 0) << "an empty segment was left in the list";
        }
    }
}

// Every distinct source is duplicated once, shared by all its segments; ranges stay.
TEST_F (CutListOperationsTest, DuplicateSourcesDuplicatesEachSourceOnce)
{
    const auto list = makeList ({ { A, 0, 10 }, { B, 5, 15 }, { A, 20, 30 }, { A2, 0, 10 } });
    const auto copy = list.duplicateSources (formats);
    const std::vector<WaveCutListSegment> segments (copy.getSegments().begin(), copy.getSegments().end());

    ASSERT_EQ (segments.size(), 4u);

    for (const auto& segment : segments)
    {
        ASSERT_NE (segment.source, nullptr);
        EXPECT_EQ (indexOf (segment.source.get()), -1) << "the copy shares a source with the list";
        EXPECT_NE (segment.source->getReader(), nullptr);
        EXPECT_FALSE (segment.source->isTemporary());
    }

    EXPECT_EQ (segments[0].source, segments[2].source);
    EXPECT_NE (segments[0].source, segments[1].source);
    EXPECT_NE (segments[0].source, segments[3].source);
    EXPECT_EQ (segments[0].source->getFiles(), sources[A]->getFiles());
    EXPECT_EQ (segments[1].range, (WaveRange64 { 5, 15 }));
    EXPECT_EQ (segments[2].range, (WaveRange64 { 20, 30 }));
}

//==============================================================================
// Reading across segment boundaries in one call gives the frames of each segment in order.
TEST_P (CutListReaderBitsTest, ReadsAcrossSegmentBoundaries)
{
    const auto bits = GetParam();
    const auto tolerance = bits == 32 ? 0.0f : 1.0f / (float) (1 << 22);
    const auto a = rampSource ("a.wav", 0, 2, bits);
    const auto b = rampSource ("b.wav", 1, 2, bits);
    ASSERT_FALSE (HasFailure());

    WaveCutList list;
    list.append ({ a, { 100, 200 } });
    list.append ({ b, { 1000, 1050 } });
    list.append ({ a, { 0, 10 } });

    WaveCutListReaderImpl reader;
    reader.setCutList (list);
    EXPECT_EQ (reader.getTotalLength(), 160);
    EXPECT_EQ (reader.getPosition(), 0);

    // From the middle of the first segment into the end of the second.
    reader.setPosition (50);
    Destination dest (100);
    EXPECT_TRUE (reader.read (dest.pointers(), 2, 100));
    expectFrames (dest, { { 0, 150, 50 }, { 1, 1000, 50 } }, tolerance);
    EXPECT_EQ (reader.getPosition(), 150);

    // Ten frames are left: they come, the rest is cleared and the read reports it.
    dest.fill();
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 20));
    expectFrames (dest, { { 0, 0, 10 }, { -1, 0, 10 } }, tolerance);
    EXPECT_EQ (reader.getPosition(), 160);

    // At the end nothing comes and everything is cleared.
    dest.fill();
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 20));
    expectFrames (dest, { { -1, 0, 20 } });

    // The whole list in odd blocks is the same stream.
    reader.setPosition (0);
    Destination whole (161);
    int done = 0;

    while (done + 7 <= 160)
    {
        float* pointers[] = { whole.buffer.getWritePointer (0, done), whole.buffer.getWritePointer (1, done) };
        ASSERT_TRUE (reader.read (pointers, 2, 7)) << "at " << done;
        done += 7;
    }

    float* pointers[] = { whole.buffer.getWritePointer (0, done), whole.buffer.getWritePointer (1, done) };
    EXPECT_FALSE (reader.read (pointers, 2, 161 - done));
    expectFrames (whole, { { 0, 100, 100 }, { 1, 1000, 50 }, { 0, 0, 10 }, { -1, 0, 1 } }, tolerance);
}

INSTANTIATE_TEST_SUITE_P (FloatAnd24Bit, CutListReaderBitsTest, testing::Values (32, 24),
                          [] (const testing::TestParamInfo<int>& paramInfo) { return "bits" + std::to_string (paramInfo.param); });

// A reader over an empty list (new, or given one) has no channels and no length, and reads nothing.
TEST_F (CutListReaderTest, EmptyListReadsNothing)
{
    WaveCutListReaderImpl reader;
    Destination dest (10);
    EXPECT_EQ (reader.getTotalLength(), 0);
    EXPECT_FALSE (reader.read (dest.pointers(), 0, 10));
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 10));
    expectFrames (dest, { { -1, 0, 10 } });

    reader.setCutList (WaveCutList::ofWholeSource (rampSource ("a.wav", 0)));
    reader.setPosition (1500);
    reader.setCutList ({});
    EXPECT_EQ (reader.getTotalLength(), 0);
    EXPECT_EQ (reader.getPosition(), 0);
    dest.fill();
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 10));
    expectFrames (dest, { { -1, 0, 10 } });
}

// Positions clamp to [0, total length]; at the end a read fails and clears; a new list keeps the clamped position.
TEST_F (CutListReaderTest, PositionsClamp)
{
    const auto a = rampSource ("a.wav", 0);
    WaveCutListReaderImpl reader;
    reader.setCutList (WaveCutList::ofWholeSource (a));
    ASSERT_EQ (reader.getTotalLength(), 2000);

    reader.setPosition (2100);
    EXPECT_EQ (reader.getPosition(), 2000);
    Destination dest (10);
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 10));
    expectFrames (dest, { { -1, 0, 10 } });
    EXPECT_EQ (reader.getPosition(), 2000);

    reader.setPosition (-5);
    EXPECT_EQ (reader.getPosition(), 0);
    dest.fill();
    EXPECT_TRUE (reader.read (dest.pointers(), 2, 10));
    expectFrames (dest, { { 0, 0, 10 } });

    // The position survives a new list, clamped to its length.
    reader.setPosition (1500);
    WaveCutList shorter;
    shorter.append ({ a, { 500, 1500 } });
    reader.setCutList (shorter);
    EXPECT_EQ (reader.getPosition(), 1000);
    reader.setPosition (990);
    dest.fill();
    EXPECT_TRUE (reader.read (dest.pointers(), 2, 10));
    expectFrames (dest, { { 0, 1490, 10 } });

    // Setting the reader's own list again keeps everything.
    reader.setPosition (10);
    reader.setCutList (reader.getCutList());
    EXPECT_EQ (reader.getTotalLength(), 1000);
    EXPECT_EQ (reader.getPosition(), 10);
}

// Another channel count is refused, and the destination is cleared.
TEST_F (CutListReaderTest, RefusesAnotherChannelCount)
{
    WaveCutListReaderImpl reader;
    reader.setCutList (WaveCutList::ofWholeSource (rampSource ("a.wav", 0)));
    Destination mono (10, 1);
    EXPECT_FALSE (reader.read (mono.pointers(), 1, 10));
    expectFrames (mono, { { -1, 0, 10 } });
    EXPECT_EQ (reader.getPosition(), 0);
}

// A segment that cannot be read is cleared, the call goes on with the next segments and reports the failure.
TEST_F (CutListReaderTest, UnreadableSegmentIsClearedAndReported)
{
    const auto a = rampSource ("a.wav", 0);
    const auto mono = rampSource ("mono.wav", 2, 1);
    WaveCutList list;
    list.append ({ a, { 0, 10 } });
    list.append ({ mono, { 0, 10 } });
    list.append ({ a, { 10, 20 } });

    WaveCutListReaderImpl reader;
    reader.setCutList (list);
    Destination dest (30);
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 30));
    expectFrames (dest, { { 0, 0, 10 }, { -1, 0, 10 }, { 0, 10, 10 } });
    EXPECT_EQ (reader.getPosition(), 30);
}

// A job's copy of a list whose file has been deleted has no source there: its frames read as a cleared failure.
TEST_F (CutListReaderTest, DeletedFileReadsAsFailure)
{
    const auto a = rampSource ("a.wav", 0);
    const auto b = rampSource ("b.wav", 1);
    WaveCutList list;
    list.append ({ a, { 0, 10 } });
    list.append ({ b, { 0, 10 } });
    list.append ({ a, { 10, 20 } });
    ASSERT_TRUE (folder.getChildFile ("b.wav").deleteFile());

    const auto copy = list.duplicateSources (formats);
    ASSERT_EQ (copy.getSegments().size(), 3u);
    EXPECT_EQ (std::next (copy.getSegments().begin())->source, nullptr);

    WaveCutListReaderImpl reader;
    reader.setCutList (copy);
    EXPECT_EQ (reader.getTotalLength(), 30);
    Destination dest (30);
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 30));
    expectFrames (dest, { { 0, 0, 10 }, { -1, 0, 10 }, { 0, 10, 10 } });
}

// A file cut short under an open reader: the frames that are gone read as a cleared failure.
TEST_F (CutListReaderTest, TruncatedFileReadsAsFailure)
{
    const auto file = folder.getChildFile ("a.wav");
    const auto a = rampSource ("a.wav", 0);
    WaveCutListReaderImpl reader;
    reader.setCutList (WaveCutList::ofWholeSource (a));
    ASSERT_EQ (reader.getTotalLength(), 2000);

    // Keep the header and about half of the frames.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() / 2)), 0);

    reader.setPosition (1900);
    Destination dest (100);
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 100));
    expectFrames (dest, { { -1, 0, 100 } });
}

// A file deleted under an open reader: its frames read as a cleared failure.
TEST_F (CutListReaderTest, FileDeletedUnderTheReaderReadsAsFailure)
{
    const auto a = rampSource ("a.wav", 0);
    const auto b = rampSource ("b.wav", 1);
    WaveCutList list;
    list.append ({ a, { 0, 10 } });
    list.append ({ b, { 0, 10 } });

    WaveCutListReaderImpl reader;
    reader.setCutList (list);
    ASSERT_TRUE (folder.getChildFile ("b.wav").deleteFile());

    Destination dest (20);
    EXPECT_FALSE (reader.read (dest.pointers(), 2, 20));
    expectFrames (dest, { { 0, 0, 10 }, { -1, 0, 10 } });
}
