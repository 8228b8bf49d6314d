// Measures how fast the file list lists a large folder of small recordings,
// against a bare libsndfile loop over the same files, and how long the message
// thread stays busy while the list fills.
//
//   bench-file-list [--files N] [--turns N] [--no-cold] [folder]
//
//   --files N  number of WAV files in the folder (default 10000)
//   --turns N  timed turns of each measurement; the median counts (default 3)
//   --no-cold  measures from the warm page cache only
//   folder     where the bench folder is made (default $TMPDIR, else /tmp)
//
// The folder holds files of 0.1 to 1 s written with the program's WAV writer:
// 16- and 24-bit, mono and stereo, 44.1 and 48 kHz; 50 multi-mono sets of four
// mono files ("take0007_TR1.wav" ... "_TR4.wav", one row each); and 50 stereo
// files with a broadcast extension and a LIST/INFO comment. Every file is
// read once before the warm turns, so that they run from the page cache; the
// folder is deleted at the end.
//
// Each turn times:
//   - the file list: a new FileListModelImpl on GUI-free services with the
//     program's formats lists the folder, from setFolder until the first
//     change message after which the model no longer loads (every detail read
//     and the rows rebuilt with the sets joined). The rows are then checked:
//     every file read as audio, the sets joined, the comments found.
//   - libsndfile: readdir over the folder and, for each WAV file, sf_open,
//     the SF_INFO it fills, sf_close.
//
// The message thread's longest busy stretch: while the list fills, a thread
// posts a message every millisecond stamped with the time it was posted; on
// the message thread each message records how late it ran. A message posted
// just after the message thread became busy runs when it is free again, so
// the largest lateness is the longest stretch the message thread spent
// without dispatching, within a millisecond. The probe runs at real-time
// priority where the system allows it, so that busy threads do not keep it
// from posting; setFolder, called on the message thread, is also timed
// directly, and the longer of the two counts.
//
// Where the page cache can be dropped (root with a writable
// /proc/sys/vm/drop_caches) the same is measured once more from a cold cache,
// dropped before each of the two measurements of a turn; otherwise a note
// says that it was skipped. The load average is printed with
// the figures, as they are only worth something on a quiet machine.
//
// The last lines are the ratio of the file list's median time to libsndfile's
// (below 1 would be faster) and the median of the turns' longest stalls.

#include "BenchSupport.h"
#include "library/FileListModelImpl.h"
#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace
{
using juce::int64;

constexpr int numSets = 50;
constexpr int numBextFiles = 50;
constexpr double turnTimeoutSeconds = 300.0;

using Clock = std::chrono::steady_clock;
using wavebay::bench::listOf;
using wavebay::bench::loadText;
using wavebay::bench::median;
using wavebay::bench::parseArgument;
using wavebay::bench::StallProbe;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

bool hasFlag (int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return true;

    return false;
}

//==============================================================================
/** What the folder should list as. */
struct Expected
{
    int numFiles = 0;
    int numRows = 0;
    int numComments = 0;
    int numSets = 0;
};

bool writeWav (const juce::File& file, int numChannels, int bits, double rate, int numFrames, const juce::StringPairArray& metadata)
{
    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream (1 << 16).release(), rate,
                                                                          (unsigned int) numChannels, bits, metadata, 0));
    if (writer == nullptr)
        return false;

    juce::AudioBuffer<float> block (numChannels, numFrames);
    juce::Random random ((juce::int64) numFrames * 31 + numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            block.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.1f);

    return writer->writeFromAudioSampleBuffer (block, 0, numFrames);
}

/** Writes the folder's files; false when any could not be written. */
bool makeFolder (const juce::File& folder, int numFiles, Expected& expected)
{
    if (! folder.createDirectory().wasOk())
        return false;

    juce::Random random (20240611);
    const auto framesBetween = [&random] (double rate) { return (int) (rate * (0.1 + 0.9 * random.nextDouble())); };
    int written = 0;

    // The multi-mono sets: four mono files of one length and rate each.
    for (int set = 0; set < numSets && written + 4 <= numFiles; ++set)
    {
        const auto rate = set % 3 == 0 ? 44100.0 : 48000.0;
        const auto frames = framesBetween (rate);
        const auto bits = set % 2 == 0 ? 24 : 16;

        for (int track = 1; track <= 4; ++track)
        {
            const auto name = "take" + juce::String (set * 7).paddedLeft ('0', 4) + "_TR" + juce::String (track) + ".wav";

            if (! writeWav (folder.getChildFile (name), 1, bits, rate, frames, {}))
                return false;
        }

        written += 4;
        ++expected.numSets;
        ++expected.numRows;
    }

    // Broadcast WAV files with a bext chunk and a LIST/INFO comment.
    for (int i = 0; i < numBextFiles && written < numFiles; ++i)
    {
        namespace Keys = juce::mod::WavMetadata::Keys;
        juce::StringPairArray metadata;
        metadata.set (Keys::bwavDescription, "Scene " + juce::String (i) + " take 1, boom and lav");
        metadata.set (Keys::bwavOriginator, "Wavebay bench");
        metadata.set (Keys::bwavOriginatorRef, "WB" + juce::String (i).paddedLeft ('0', 8));
        metadata.set (Keys::bwavOriginationDate, "2024-06-11");
        metadata.set (Keys::bwavOriginationTime, "10:20:30");
        metadata.set (Keys::bwavTimeReference, juce::String ((int64) i * 48000 * 60));
        metadata.set (Keys::bwavCodingHistory, "A=PCM,F=48000,W=24,M=stereo,T=bench\r\n");
        metadata.set ("ICMT", "Comment of bwf " + juce::String (i));

        if (! writeWav (folder.getChildFile ("bwf_" + juce::String (i).paddedLeft ('0', 4) + ".wav"), 2, 24, 48000.0,
                        framesBetween (48000.0), metadata))
            return false;

        ++written;
        ++expected.numComments;
        ++expected.numRows;
    }

    // The rest: plain recordings, whose names never form a set.
    for (int i = 0; written < numFiles; ++i)
    {
        const auto channels = 1 + i % 2;
        const auto bits = (i / 2) % 2 == 0 ? 16 : 24;
        const auto rate = i % 5 == 0 ? 44100.0 : 48000.0;

        if (! writeWav (folder.getChildFile ("rec_" + juce::String (i).paddedLeft ('0', 5) + ".wav"), channels, bits, rate,
                        framesBetween (rate), {}))
            return false;

        ++written;
        ++expected.numRows;
    }

    expected.numFiles = written;
    return true;
}

/** Reads every file once, so that the warm turns run from the page cache. */
int64 readFolderOnce (const juce::File& folder)
{
    int64 bytes = 0;
    juce::HeapBlock<char> buffer (1 << 20);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        juce::FileInputStream in (entry.getFile());

        for (int n; (n = in.read (buffer.get(), 1 << 20)) > 0;)
            bytes += n;
    }

    return bytes;
}


//==============================================================================
/** Notes the first change message after which the model no longer loads. */
struct CompletionWatch final : public juce::ChangeListener
{
    explicit CompletionWatch (FileListModelImpl& m) : model (m) { model.addChangeListener (this); }
    ~CompletionWatch() override { model.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++numChangeMessages;

        if (! done && ! model.isLoading())
        {
            done = true;
            finished = Clock::now();
        }
    }

    FileListModelImpl& model;
    bool done = false;
    int numChangeMessages = 0;
    Clock::time_point finished;
};

struct ModelTurn
{
    double seconds = -1.0;
    double setFolderMs = 0.0;
    double maxStallMs = 0.0;
    int numChangeMessages = 0;
    bool realtimeProbe = false;
};

/** Checks the rows against what the folder holds; prints what differs. */
bool rowsAreComplete (const FileListModelImpl& model, const Expected& expected)
{
    int numFiles = 0, numComments = 0, numSetRows = 0, numIncomplete = 0;

    for (int i = 0; i < model.getNumListItems(); ++i)
    {
        const auto* row = model.getListItem (i);

        if (row->files.size() == 4 && row->totalChannels == 4)
            ++numSetRows;

        for (const auto* item : row->files)
        {
            ++numFiles;

            if (! item->detailsRead || ! item->hasAudioDetails() || item->lengthInSeconds < 0.09 || item->fileSize <= 0
                || item->modificationTime <= 0)
                ++numIncomplete;

            if (item->comment.startsWith ("Comment of bwf "))
                ++numComments;
        }
    }

    const auto ok = model.getNumListItems() == expected.numRows && numFiles == expected.numFiles && numIncomplete == 0
                 && numComments == expected.numComments && numSetRows == expected.numSets;

    if (! ok)
        std::fprintf (stderr, "file list: %d rows of %d files (%d incomplete), %d comments, %d sets; expected %d rows of %d files, %d comments, %d sets\n",
                      model.getNumListItems(), numFiles, numIncomplete, numComments, numSetRows,
                      expected.numRows, expected.numFiles, expected.numComments, expected.numSets);

    return ok;
}

ModelTurn timeFileList (AppServices& services, const juce::File& folder, const Expected& expected)
{
    ModelTurn turn;
    FileListModelImpl model (services);
    CompletionWatch watch (model);
    StallProbe probe;
    auto* messageManager = juce::MessageManager::getInstance();

    // Let the probe's first message through before the clock starts.
    probe.start();
    messageManager->runDispatchLoopUntil (20);

    const auto start = Clock::now();
    model.setFolder (folder);
    turn.setFolderMs = secondsSince (start) * 1000.0;

    while (! watch.done && secondsSince (start) < turnTimeoutSeconds)
        messageManager->runDispatchLoopUntil (1);

    // The messages posted while the last rows came in must run to count.
    messageManager->runDispatchLoopUntil (5);
    probe.stop();

    // setFolder is one stretch of the message thread's work, timed as it is.
    turn.maxStallMs = std::max (probe.takeReport().maxLatenessMs, turn.setFolderMs);
    turn.numChangeMessages = watch.numChangeMessages;
    turn.realtimeProbe = probe.isRealtime();

    if (watch.done && rowsAreComplete (model, expected))
        turn.seconds = std::chrono::duration<double> (watch.finished - start).count();

    return turn;
}

/** readdir over the folder, and every WAV file opened and closed with libsndfile. */
double timeLibsndfile (const juce::File& folder, const Expected& expected)
{
    const auto start = Clock::now();
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return -1.0;

    const auto prefix = folder.getFullPathName() + "/";
    int numOpened = 0;
    int64 totalFrames = 0;

    while (const auto* entry = ::readdir (dir))
    {
        const auto length = std::strlen (entry->d_name);

        if (length < 4 || std::strcmp (entry->d_name + length - 4, ".wav") != 0)
            continue;

        const auto path = prefix + entry->d_name;
        SF_INFO info {};

        if (auto* sf = sf_open (path.toRawUTF8(), SFM_READ, &info))
        {
            if (info.samplerate > 0 && info.channels > 0)
            {
                ++numOpened;
                totalFrames += info.frames;
            }

            sf_close (sf);
        }
    }

    ::closedir (dir);
    const auto seconds = secondsSince (start);

    if (numOpened != expected.numFiles || totalFrames <= 0)
    {
        std::fprintf (stderr, "libsndfile opened %d of %d files\n", numOpened, expected.numFiles);
        return -1.0;
    }

    return seconds;
}

//==============================================================================
struct Figures
{
    std::vector<double> fileList, libsndfile, stalls, setFolderMs, changeMessages;
    bool failed = false;
    bool realtimeProbe = true;

    void add (const ModelTurn& turn, double sndfileSeconds)
    {
        failed = failed || turn.seconds < 0.0 || sndfileSeconds < 0.0;
        fileList.push_back (turn.seconds);
        libsndfile.push_back (sndfileSeconds);
        stalls.push_back (turn.maxStallMs);
        setFolderMs.push_back (turn.setFolderMs);
        changeMessages.push_back (turn.numChangeMessages);
        realtimeProbe = realtimeProbe && turn.realtimeProbe;
    }

    void print (const char* label) const
    {
        std::printf ("%s, load %s:\n", label, loadText().toRawUTF8());
        std::printf ("  file list:  median %.3f s (%s)\n", median (fileList), listOf (fileList, 3).toRawUTF8());
        std::printf ("  libsndfile: median %.3f s (%s)\n", median (libsndfile), listOf (libsndfile, 3).toRawUTF8());
        std::printf ("  longest message-thread stall: median %.1f ms (%s), probe at %s priority\n", median (stalls),
                     listOf (stalls, 1).toRawUTF8(), realtimeProbe ? "real-time" : "high, not real-time,");
        std::printf ("  setFolder itself: median %.1f ms (%s)\n", median (setFolderMs), listOf (setFolderMs, 1).toRawUTF8());
        std::printf ("  change messages: %s\n", listOf (changeMessages, 0).toRawUTF8());
    }
};

int run (const juce::File& parent, int argc, char** argv)
{
    const auto numFiles = parseArgument (argc, argv, "--files", 10000);
    const auto numTurns = parseArgument (argc, argv, "--turns", 3);

    const auto root = parent.getNonexistentChildFile ("wavebay-file-list-bench", {}, false);
    const auto folder = root.getChildFile ("Recordings");
    Expected expected;

    std::printf ("folder: %s\n", folder.getFullPathName().toRawUTF8());
    std::printf ("load at start: %s\n", loadText().toRawUTF8());

    auto start = Clock::now();

    if (! root.createDirectory().wasOk() || ! makeFolder (folder, numFiles, expected))
    {
        std::fprintf (stderr, "cannot write the folder\n");
        root.deleteRecursively();
        return 1;
    }

    std::printf ("wrote %d files (%d sets of four, %d with bext and INFO) in %.1f s\n", expected.numFiles, expected.numSets,
                 expected.numComments, secondsSince (start));

    auto status = 0;

    {
        AppServices services (root.getChildFile ("settings.xml"));
        registerAppAudioFormats (services.formatManager);

        start = Clock::now();
        const auto bytes = readFolderOnce (folder);
        std::printf ("read the folder once: %.1f MB in %.2f s\n", (double) bytes / 1.0e6, secondsSince (start));

        Figures warm;

        // Alternating which goes first, so that neither always follows the other.
        for (int turn = 0; turn < numTurns; ++turn)
        {
            if (turn % 2 == 0)
            {
                const auto model = timeFileList (services, folder, expected);
                warm.add (model, timeLibsndfile (folder, expected));
            }
            else
            {
                const auto sndfile = timeLibsndfile (folder, expected);
                warm.add (timeFileList (services, folder, expected), sndfile);
            }
        }

        warm.print ("warm page cache");

        Figures cold;

        if (hasFlag (argc, argv, "--no-cold"))
        {
            std::printf ("cold page cache: not measured (--no-cold)\n");
        }
        else if (! wavebay::bench::dropPageCache())
        {
            std::printf ("cold page cache: skipped, this machine does not let the page cache be dropped\n");
        }
        else
        {
            for (int turn = 0; turn < numTurns; ++turn)
            {
                wavebay::bench::dropPageCache();
                const auto model = timeFileList (services, folder, expected);
                wavebay::bench::dropPageCache();
                cold.add (model, timeLibsndfile (folder, expected));
            }

            cold.print ("cold page cache");
        }

        if (warm.failed || cold.failed)
        {
            std::fprintf (stderr, "a measurement failed\n");
            status = 1;
        }
        else
        {
            if (! cold.fileList.empty())
            {
                std::printf ("ratio file_list_vs_libsndfile_cold=%.3f\n", median (cold.fileList) / median (cold.libsndfile));
                std::printf ("max_message_thread_stall_cold_ms=%.1f\n", median (cold.stalls));
            }

            std::printf ("ratio file_list_vs_libsndfile=%.3f\n", median (warm.fileList) / median (warm.libsndfile));
            std::printf ("max_message_thread_stall_ms=%.1f\n", median (warm.stalls));
        }
    }

    root.deleteRecursively();
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);   // progress shows as it comes, also into a file

    juce::File parent;

    // A last argument that is neither an option nor a number's option's value is the parent folder.
    const auto isNumberOption = [&] (int i) { return std::strcmp (argv[i], "--files") == 0 || std::strcmp (argv[i], "--turns") == 0; };

    if (argc > 1 && argv[argc - 1][0] != '-' && (argc < 3 || ! isNumberOption (argc - 2)))
        parent = juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]);
    else if (const auto* tmpdir = std::getenv ("TMPDIR"); tmpdir != nullptr && juce::File::isAbsolutePath (tmpdir))
        parent = juce::File (tmpdir);
    else
        parent = juce::File ("/tmp");

    return run (parent, argc, argv);
}
