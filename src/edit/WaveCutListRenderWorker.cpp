#include "WaveCutListRenderWorker.h"

#include "AsyncProgressDialog.h"
#include "MultiMonoWavAudioFormatWriter.h"
#include "WavAudioFormat.h"
#include "WaveCutListReaderImpl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Frames per block: the job streams, it never holds the whole list.
    constexpr juce::int64 maxBlockFrames = 16384;

    // Output buffering of a single target.
    constexpr size_t streamBufferBytes = 16384;

    // Characters of the target's name kept in a hidden name, so that even four
    // bytes per character stay below the file system's 255 bytes a name.
    constexpr int maxNameCharacters = 50;

    enum class TargetFormat
    {
        wav,
        aiff,
        flac,
        ogg
    };

    TargetFormat targetFormatFor (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".aif" || extension == ".aiff")
            return TargetFormat::aiff;

        if (extension == ".flac")
            return TargetFormat::flac;

        if (extension == ".ogg")
            return TargetFormat::ogg;

        return TargetFormat::wav;
    }

    std::unique_ptr<juce::AudioFormat> createAudioFormat (TargetFormat kind)
    {
        switch (kind)
        {
            case TargetFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case TargetFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
            case TargetFormat::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
            case TargetFormat::wav:  break;
        }

        return std::make_unique<juce::mod::WavAudioFormat>();
    }

    // The depth closest to the one asked for; of two equally close, the deeper.
    int nearestBitDepth (const juce::Array<int>& depths, int wanted)
    {
        auto best = 0;

        for (auto depth : depths)
        {
            const auto distance = std::abs (depth - wanted), bestDistance = std::abs (best - wanted);

            if (best == 0 || distance < bestDistance || (distance == bestDistance && depth > best))
                best = depth;
        }

        return best;
    }

    // Lossless formats take their first option; Ogg Vorbis loses least at its
    // highest bit rate.
    int qualityOptionFor (TargetFormat kind, juce::AudioFormat& format)
    {
        return kind == TargetFormat::ogg ? juce::jmax (0, format.getQualityOptions().size() - 1) : 0;
    }

    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    // The file a target stands for: through a symbolic link the linked file is
    // replaced and the link stays.
    juce::File resolveTarget (const juce::File& target)
    {
        if (! target.isSymbolicLink())
            return target;

        if (auto* resolved = ::realpath (pathOf (target), nullptr))
        {
            const juce::File file (juce::CharPointer_UTF8 { resolved });
            std::free (resolved);
            return file;
        }

        return target;
    }

    juce::File hiddenSibling (const juce::File& target, const char* purpose, juce::Random& random)
    {
        return target.getSiblingFile ("." + target.getFileName().substring (0, maxNameCharacters) + purpose
                                      + juce::String::toHexString (random.nextInt64()));
    }

    /** Removes the hidden new files that an earlier render of this target
        left when it was killed part-way (the program runs once per user and
        saves one recording at a time, so none of them is being written now).
        Only regular files of this user's are touched, never a backup of an
        old file.
    */
    void removeStaleSavingFiles (const juce::File& target)
    {
        const auto prefix = "." + target.getFileName().substring (0, maxNameCharacters) + ".saving-";

        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles,
                                                                 juce::File::FollowSymlinks::no))
        {
            const auto file = entry.getFile();
            struct stat info {};

            if (file.getFileName().startsWith (prefix)
                && ::lstat (pathOf (file), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::getuid())
                file.deleteFile();
        }
    }

    // Creates a new, empty hidden file beside the target that nobody else can
    // have opened; an invalid File when that fails.
    juce::File createHiddenFile (const juce::File& target, juce::Random& random)
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto candidate = hiddenSibling (target, ".saving-", random);
            const auto fd = ::open (pathOf (candidate), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd >= 0)
            {
                ::close (fd);
                return candidate;
            }

            if (errno != EEXIST)
                break;
        }

        return {};
    }

    // Pushes a file's data and size to the disk.
    bool syncFile (const juce::File& file)
    {
        const auto fd = ::open (pathOf (file), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return false;

        const auto synced = ::fsync (fd) == 0;
        return ::close (fd) == 0 && synced;
    }

    // Pushes a folder's entries (the renames) to the disk, as far as it can.
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // True when the file reads back in full: its header was completed and
    // every frame reached it.
    bool readsBackInFull (juce::AudioFormat& format, const juce::File& file, int numChannels, juce::int64 length)
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            return false;

        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));

        if (reader == nullptr)
            return false;

        stream.release(); // now owned by the reader
        return reader->numChannels == (unsigned int) numChannels && reader->lengthInSamples == length;
    }

    /** Has the disk start writing what the job wrote so far while the job goes
        on. Without it the system may keep a whole recording in memory until the
        final flush, and the job then waits for all of it at the end.
    */
    class EarlyWriteback
    {
    public:
        explicit EarlyWriteback (const std::vector<juce::File>& files)
        {
            for (const auto& file : files)
                descriptors.push_back (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
        }

        ~EarlyWriteback()
        {
            for (const auto fd : descriptors)
                if (fd >= 0)
                    ::close (fd);
        }

        /** Starts writing every dirty page of the files; does not wait. */
        void start() const
        {
            for (const auto fd : descriptors)
                if (fd >= 0)
                    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }

    private:
        std::vector<int> descriptors;

        JUCE_DECLARE_NON_COPYABLE (EarlyWriteback)
    };

    /** Float samples as integer writers take them: full scale is the int
        range, rounded to nearest, clipped outside [-1, 1]. One pass the
        compiler vectorises, for every block of the render.
    */
    void floatsToIntegers (const float* source, int* destination, int numSamples) noexcept
    {
        // Full scale is 2^31, the inverse of what the readers divide by, so
        // that every integer sample that became a float comes back exactly.
        constexpr double scale = 2147483648.0;

        for (int i = 0; i < numSamples; ++i)
        {
            // Written without branches, so that the loop runs on vectors.
            const auto scaled = std::min (std::max ((double) source[i] * scale, -scale), scale - 1.0);
            destination[i] = (int) (scaled + std::copysign (0.5, scaled));
        }
    }

    /** Reads, and converts for the writer, the next blocks on a thread of its
        own while the job writes the previous ones, so that the two halves of
        a render share two cores instead of taking turns on one. A few blocks
        are in flight at a time; memory stays flat.
    */
    class BlockReadAhead
    {
    public:
        struct Block
        {
            juce::AudioBuffer<float> floats;
            juce::HeapBlock<int> integers;
            std::vector<int*> integerChannels;
            std::vector<const int*> channels;   // what the writer takes, ending with a null
            int numFrames = 0;
        };

        /** How the samples travel to the writer. */
        enum class Samples
        {
            floats,            // read and written as floats
            convertedFloats,   // read as floats, converted to integers for the writer
            integers           // read and written as the sources' own integers
        };

        BlockReadAhead (WaveCutListReaderImpl& cutListReader, int numChannelsToRead, int framesPerBlock,
                        juce::int64 framesToRead, Samples samplesToDeliver)
            : reader (cutListReader), numChannels (numChannelsToRead), blockFrames (framesPerBlock),
              totalFrames (framesToRead), samples (samplesToDeliver), integers (samples != Samples::floats)
        {
            for (int i = 0; i < numBlocks; ++i)
            {
                auto block = std::make_unique<Block>();
                block->floats.setSize (numChannels, blockFrames);

                if (integers)
                    block->integers.allocate ((size_t) numChannels * (size_t) blockFrames, true);

                block->channels.assign ((size_t) numChannels + 1, nullptr);
                block->integerChannels.assign ((size_t) numChannels, nullptr);

                for (int channel = 0; channel < numChannels; ++channel)
                {
                    if (integers)
                        block->integerChannels[(size_t) channel] = block->integers.get() + (size_t) channel * (size_t) blockFrames;

                    block->channels[(size_t) channel] = integers ? block->integerChannels[(size_t) channel]
                                                                 : reinterpret_cast<const int*> (block->floats.getWritePointer (channel));
                }

                empty.push_back (block.get());
                blocks.push_back (std::move (block));
            }

            thread = std::thread ([this] { run(); });
        }

        ~BlockReadAhead()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }

            changed.notify_all();
            thread.join();
        }

        /** The next block in order; null at the end or when a read failed. */
        Block* next()
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return ! filled.empty() || finished; });

            if (filled.empty())
                return nullptr;

            auto* block = filled.front();
            filled.pop_front();
            return block;
        }

        /** Hands a written block back for reading into. */
        void release (Block* block)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                empty.push_back (block);
            }

            changed.notify_all();
        }

    private:
        void run()
        {
            for (juce::int64 done = 0; done < totalFrames;)
            {
                Block* block = nullptr;

                {
                    std::unique_lock<std::mutex> guard (lock);
                    changed.wait (guard, [this] { return stopping || ! empty.empty(); });

                    if (stopping)
                        break;

                    block = empty.back();
                    empty.pop_back();
                }

                const auto n = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - done);

                // A failed read ends the stream: the writer sees no further block.
                const auto read = samples == Samples::integers
                                    ? reader.readIntegers (block->integerChannels.data(), numChannels, n)
                                    : reader.read (block->floats.getArrayOfWritePointers(), numChannels, n);

                if (! read)
                    break;

                if (samples == Samples::convertedFloats)
                    for (int channel = 0; channel < numChannels; ++channel)
                        floatsToIntegers (block->floats.getReadPointer (channel),
                                          block->integers.get() + (size_t) channel * (size_t) blockFrames, n);

                block->numFrames = n;
                done += n;

                {
                    const std::lock_guard<std::mutex> guard (lock);
                    filled.push_back (block);
                }

                changed.notify_all();
            }

            {
                const std::lock_guard<std::mutex> guard (lock);
                finished = true;
            }

            changed.notify_all();
        }

        static constexpr int numBlocks = 4;

        WaveCutListReaderImpl& reader;
        const int numChannels, blockFrames;
        const juce::int64 totalFrames;
        const Samples samples;
        const bool integers;

        std::vector<std::unique_ptr<Block>> blocks;
        std::vector<Block*> empty;
        std::deque<Block*> filled;
        std::mutex lock;
        std::condition_variable changed;
        bool stopping = false, finished = false;
        std::thread thread;
    };

    // Frames between two starts of early writeback.
    constexpr juce::int64 writebackIntervalFrames = 1 << 20;

    /** One target of the job and the new file written for it. */
    struct Replacement
    {
        juce::File target;   // the file to replace (a link's file, not the link)
        juce::File written;  // the new hidden file beside it
        juce::File backup;   // while a set is put in place: a second name of the old file
        bool existed = false;
        struct stat previous {};
    };

    /** Removes what the job wrote unless it was put in place. */
    class WrittenFiles
    {
    public:
        std::vector<Replacement> items;

        ~WrittenFiles()
        {
            for (auto& item : items)
            {
                if (item.written != juce::File())
                    item.written.deleteFile();

                if (item.backup != juce::File())
                    item.backup.deleteFile();
            }
        }
    };

    // Gives the new file the old one's owner (as far as allowed) and mode.
    bool keepPermissions (const Replacement& item)
    {
        if (! item.existed)
            return true;

        // Only root may give a file away; anyone else saves as its owner.
        if (item.previous.st_uid != ::geteuid() || item.previous.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto ignored = ::chown (pathOf (item.written), item.previous.st_uid, item.previous.st_gid);
        }

        return ::chmod (pathOf (item.written), item.previous.st_mode & 07777) == 0;
    }

    // Puts every written file in place of its target. For a set, the old
    // members keep a second name meanwhile, so that a rename failing part-way
    // can put back the members already replaced.
    bool replaceTargets (std::vector<Replacement>& items, juce::Random& random)
    {
        if (items.size() > 1)
        {
            for (auto& item : items)
            {
                if (! item.existed)
                    continue;

                for (int attempt = 0; attempt < 64 && item.backup == juce::File(); ++attempt)
                {
                    const auto candidate = hiddenSibling (item.target, ".previous-", random);

                    if (::link (pathOf (item.target), pathOf (candidate)) == 0)
                        item.backup = candidate;
                    else if (errno != EEXIST)
                        break; // no hard links here: the member is replaced without a way back
                }
            }
        }

        size_t replaced = 0;

        while (replaced < items.size()
               && ::rename (pathOf (items[replaced].written), pathOf (items[replaced].target)) == 0)
        {
            items[replaced].written = juce::File();
            ++replaced;
        }

        if (replaced < items.size())
        {
            for (size_t i = 0; i < replaced; ++i)
            {
                auto& item = items[i];

                if (item.backup != juce::File())
                {
                    if (::rename (pathOf (item.backup), pathOf (item.target)) == 0)
                        item.backup = juce::File();
                }
                else if (! item.existed)
                {
                    item.target.deleteFile();
                }
            }
        }

        for (auto& item : items)
            syncFolder (item.target.getParentDirectory());

        return replaced == items.size();
    }
}

WaveCutListRenderWorker::Ptr WaveCutListRenderWorker::invokeAsync (juce::AudioFormatManager& formats,
                                                                  const WaveCutList& list,
                                                                  const juce::Array<juce::File>& targets,
                                                                  int bits, const juce::StringPairArray& values,
                                                                  const juce::String& title,
                                                                  std::function<void (Ptr)> onDone)
{
    Ptr worker (new WaveCutListRenderWorker (formats, list, targets, bits, values));

    AsyncProgressDialog::launch (worker.get(), title, [onDone = std::move (onDone)] (AsyncProgressWorker::Ptr finished)
    {
        if (onDone != nullptr)
            onDone (dynamic_cast<WaveCutListRenderWorker*> (finished.get()));
    });

    return worker;
}

WaveCutListRenderWorker::WaveCutListRenderWorker (juce::AudioFormatManager& formats, const WaveCutList& list,
                                                  const juce::Array<juce::File>& targets, int bits,
                                                  const juce::StringPairArray& values)
    : AsyncProgressWorker ("WaveCutListRender"),
      formatManager (formats),
      cutList (list),
      files (targets),
      bitsPerSample (bits),
      metadata (values)
{
}

juce::String WaveCutListRenderWorker::doWork()
{
    if (cutList.isEmpty() || files.isEmpty() || cutList.getSegments().front().source == nullptr)
        return "invalid parameter";

    const auto format = cutList.getSegments().front().source->getFormat();
    const auto numChannels = format.numChannels;
    const auto isSet = files.size() > 1;

    if (numChannels < 1 || format.sampleRate <= 0.0 || (isSet && files.size() != numChannels))
        return "invalid parameter";

    const juce::String openFailed (isSet ? "failed to create a writer" : "failed to open");
    juce::Random random;
    WrittenFiles written;

    for (const auto& file : files)
    {
        Replacement item;
        item.target = resolveTarget (file);

        if (item.target == juce::File())
            return "invalid parameter";

        for (const auto& other : written.items)
            if (other.target == item.target)
                return "invalid parameter";

        if (item.target.isDirectory())
            return openFailed;

        item.existed = ::stat (pathOf (item.target), &item.previous) == 0;
        written.items.push_back (item);
    }

    for (auto& item : written.items)
    {
        removeStaleSavingFiles (item.target);
        item.written = createHiddenFile (item.target, random);

        if (item.written == juce::File())
            return openFailed;
    }

    std::unique_ptr<juce::AudioFormat> outputFormat;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (! isSet)
    {
        const auto kind = targetFormatFor (written.items.front().target);
        outputFormat = createAudioFormat (kind);

        auto stream = std::make_unique<juce::FileOutputStream> (written.items.front().written, streamBufferBytes);

        if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
            return openFailed;

        const auto bits = nearestBitDepth (outputFormat->getPossibleBitDepths(), bitsPerSample);

        if (kind == TargetFormat::wav)
            writer.reset (outputFormat->createWriterFor (stream.get(), format.sampleRate,
                                                         juce::mod::WavAudioFormat::canonicalChannelSet (numChannels),
                                                         bits, metadata, 0));
        else
            writer.reset (outputFormat->createWriterFor (stream.get(), format.sampleRate, (unsigned int) numChannels,
                                                         bits, metadata, qualityOptionFor (kind, *outputFormat)));

        if (writer == nullptr)
            return "failed to create a writer";

        stream.release(); // now owned by the writer
    }
    else
    {
        outputFormat = std::make_unique<juce::mod::WavAudioFormat>();
        juce::Array<juce::File> members;

        for (const auto& item : written.items)
            members.add (item.written);

        writer = MultiMonoWavAudioFormatWriter::create (members,
                                                        nearestBitDepth (outputFormat->getPossibleBitDepths(), bitsPerSample),
                                                        metadata, format.sampleRate);

        if (writer == nullptr)
            return "failed to create a writer";
    }

    WaveCutListReaderImpl reader;
    reader.setCutList (cutList.duplicateSources (formatManager));
    reader.setPosition (0);

    const auto totalLength = reader.getTotalLength();
    const auto blockFrames = (int) juce::jmax ((juce::int64) 1, juce::jmin (totalLength, maxBlockFrames));

    std::vector<juce::File> newFiles;

    for (const auto& item : written.items)
        newFiles.push_back (item.written);

    const EarlyWriteback writeback (newFiles);

    {
        // Integer writers get integers: straight from sources of integers of up
        // to 24 bits (exactly what the round trip through floats would give),
        // else converted from floats on the reading thread.
        using Samples = BlockReadAhead::Samples;
        auto samples = writer->isFloatingPoint() ? Samples::floats : Samples::integers;

        if (samples == Samples::integers)
            for (const auto& segment : reader.getCutList().getSegments())
                if (segment.source == nullptr || segment.source->getReader() == nullptr
                    || segment.source->getReader()->usesFloatingPointData || segment.source->getReader()->bitsPerSample > 24)
                    samples = Samples::convertedFloats;

        BlockReadAhead readAhead (reader, numChannels, blockFrames, totalLength, samples);

        for (juce::int64 done = 0; done < totalLength;)
        {
            if (threadShouldExit())
                return canceledText;

            auto* block = readAhead.next();

            if (block == nullptr)
                return "read failed";

            const auto n = block->numFrames;

            if (! writer->write (block->channels.data(), n))
                return "write failed";

            readAhead.release (block);

            if ((done + n) / writebackIntervalFrames != done / writebackIntervalFrames)
                writeback.start();

            done += n;
            progress = (double) done / (double) totalLength;
        }
    }

    // Completes the headers; whether everything reached the files shows when
    // they are read back.
    writer.reset();

    const auto memberChannels = isSet ? 1 : numChannels;

    for (const auto& item : written.items)
        if (! syncFile (item.written) || ! readsBackInFull (*outputFormat, item.written, memberChannels, totalLength))
            return "write failed";

    if (threadShouldExit())
        return canceledText;

    for (const auto& item : written.items)
        if (! keepPermissions (item))
            return "write failed";

    if (! replaceTargets (written.items, random))
        return "failed to replace the file";

    progress = 1.0;
    return {};
}
