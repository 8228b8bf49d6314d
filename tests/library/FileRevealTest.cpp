// File URIs checked against GLib's own conversions, and revealing real files
// through a real private D-Bus session bus with a stand-in file manager on it.

#include "library/FileReveal.h"
#include "library/FileUris.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// GLib and GDBus, which the test program links through the library but whose
// headers it does not see. Enumerations are passed as their int values.
extern "C"
{
    // Each void** error out-parameter receives a GError that the caller owns and frees, which this
    // file does through takeGLibError or g_error_free.
    char* g_filename_to_uri (const char* filename, const char* hostname, void** error);
    char* g_filename_from_uri (const char* uri, char** hostname, void** error);
    void g_free (void* memory);
    void g_error_free (void* error);
    void g_object_unref (void* object);
    void* g_variant_new (const char* format, ...);
    void g_variant_get (void* value, const char* format, ...);
    void g_variant_unref (void* value);
    const char* g_variant_get_type_string (void* value);
    void* g_variant_get_child_value (void* value, std::size_t index);
    const char** g_variant_get_strv (void* value, std::size_t* length);
    const char* g_variant_get_string (void* value, std::size_t* length);
    void* g_dbus_connection_new_for_address_sync (const char* address, int flags, void* observer, void* cancellable,
                                                  void** error);
    void* g_dbus_connection_call_sync (void* connection, const char* busName, const char* objectPath,
                                       const char* interfaceName, const char* methodName, void* parameters,
                                       const void* replyType, int flags, int timeoutMs, void* cancellable,
                                       void** error);
    int g_dbus_connection_close_sync (void* connection, void* cancellable, void** error);
    // A GDBus filter gets each message with its reference. It returns that message to let it
    // through, or null to drop it after releasing the reference itself.
    unsigned g_dbus_connection_add_filter (void* connection, void* (*filter) (void*, void*, int, void*),
                                           void* userData, void (*freeUserData) (void*));
    void g_dbus_connection_remove_filter (void* connection, unsigned filterId);
    int g_dbus_connection_send_message (void* connection, void* message, int flags, unsigned* serial, void** error);
    int g_dbus_message_get_message_type (void* message);
    const char* g_dbus_message_get_interface (void* message);
    const char* g_dbus_message_get_member (void* message);
    const char* g_dbus_message_get_path (void* message);
    void* g_dbus_message_get_body (void* message);
    void* g_dbus_message_new_method_reply (void* methodCall);
    void* g_dbus_message_new_method_error_literal (void* methodCall, const char* errorName, const char* errorMessage);
}

namespace
{
    // GLib's GError, whose layout is part of its stable interface.
    struct GLibError
    {
        // Only message is read, always through a pointer that GLib returned, so the fields only
        // need to match GLib's order and types.
        unsigned domain;
        int code;
        char* message;
    };

    // Takes ownership of a GError. It copies the message before freeing the error, because the
    // message belongs to the error. A null error, where GLib gave no reason, becomes "unknown
    // error".
    juce::String takeGLibError (void* error)
    {
        if (error == nullptr)
            return "unknown error";

        const auto message = juce::String::fromUTF8 (static_cast<GLibError*> (error)->message);
        g_error_free (error);
        return message;
    }

    // Copies a GLib-allocated string into a juce::String and frees the original, so callers can
    // pass GLib results straight in.
    juce::String takeGLibString (char* text)
    {
        const auto result = juce::String::fromUTF8 (text);
        g_free (text);
        return result;
    }

    // GLib's URI of a path, with the sub-delimiters and ':' '@' that GLib leaves
    // bare in paths percent-encoded, as this program always encodes them.
    juce::String glibUriEncodingEveryReservedCharacter (const juce::String& path)
    {
        void* error = nullptr;
        auto* uri = g_filename_to_uri (path.toRawUTF8(), nullptr, &error);

        if (uri == nullptr)
            return "(GLib failed: " + takeGLibError (error) + ")";

        juce::String normalised;

        // Rebuilds the URI byte by byte. Bytes outside the set are copied unchanged, so GLib's own
        // percent escapes and UTF-8 bytes pass through as they are.
        for (const auto* p = uri; *p != 0; ++p)
        {
            if (p - uri >= 7 && std::strchr ("!$&'()*+,:=@", *p) != nullptr)
                normalised << "%" << juce::String::toHexString ((int) (unsigned char) *p).toUpperCase();
            else
                normalised << juce::String::charToString ((juce::juce_wchar) (unsigned char) *p);
        }

        // The URI came from g_filename_to_uri, so it is freed only after the loop has finished
        // reading it.
        g_free (uri);
        return normalised;
    }

    // The local path GLib reads from a URI, or "" when it refuses the URI or names another host.
    juce::String glibPathFromUri (const juce::String& uri)
    {
        char* host = nullptr;
        void* error = nullptr;
        auto* path = g_filename_from_uri (uri.toRawUTF8(), &host, &error);

        // A null path means GLib refused the URI and filled in error, which is freed here so that
        // a refusal gives "".
        if (path == nullptr)
        {
            g_error_free (error);
            return {};
        }

        const auto hostName = takeGLibString (host);
        const auto result = takeGLibString (path);
        return hostName.isEmpty() || hostName == "localhost" ? result : juce::String();
    }

    //==============================================================================
    // A dbus-daemon of the test's own, with no activatable services, so that no
    // real file manager is ever started by a call to a name nobody owns.
    class PrivateSessionBus
    {
    public:
        // On any failure the constructor sets problem and returns early, leaving address empty.
        // The fixture reads getProblem to decide whether to skip its tests.
        PrivateSessionBus()
        {
            const auto daemon = findOnPath ("dbus-daemon");

            if (daemon == juce::File())
            {
                problem = "dbus-daemon is not installed (Debian package dbus)";
                return;
            }

            const auto config = folder.getChildFile ("session.conf");
            // The bus listens on a socket inside the test's temporary folder. Its policy lets any
            // connection own any name and send anywhere, so the fake file manager can take
            // org.freedesktop.FileManager1 without a system policy file.
            config.replaceWithText ("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:dir="
                                    + folder.get().getFullPathName()
                                    + "</listen>\n"
                                      "  <auth>EXTERNAL</auth>\n"
                                      "  <policy context=\"default\">\n"
                                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                      "    <allow eavesdrop=\"true\"/>\n"
                                      "    <allow own=\"*\"/>\n"
                                      "  </policy>\n"
                                      "</busconfig>\n");

            // --nofork keeps the daemon as this child process so that the destructor can kill it.
            // --print-address makes it write the address the test connects to on stdout.
            if (! process.start (juce::StringArray { daemon.getFullPathName(), "--config-file=" + config.getFullPathName(),
                                                     "--print-address", "--nofork" },
                                 juce::ChildProcess::wantStdOut))
            {
                problem = "cannot start dbus-daemon";
                return;
            }

            // The daemon prints its address once it listens, or exits.
            juce::String line;

            // Reads one byte at a time up to the first newline. If the daemon exits first,
            // readProcessOutput stops returning bytes and the loop ends with whatever was read,
            // possibly nothing.
            for (char c = 0; process.readProcessOutput (&c, 1) == 1 && c != '\n';)
                line += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

            // trim drops any trailing carriage return or spaces, so the address can be passed
            // unchanged to DBUS_SESSION_BUS_ADDRESS and g_dbus_connection_new_for_address_sync.
            address = line.trim();

            if (address.isEmpty())
                problem = "dbus-daemon printed no address";
        }

        ~PrivateSessionBus()
        {
            // The daemon never exits on its own with --nofork, so it is killed and then waited
            // for, up to five seconds, before the folder holding its socket is deleted.
            if (process.isRunning())
                process.kill();

            process.waitForProcessToFinish (5000);
        }

        /** Empty when the bus runs. */
        const juce::String& getProblem() const noexcept { return problem; }
        const juce::String& getAddress() const noexcept { return address; }

    private:
        // Searches PATH the way a shell would, in order, and returns the first regular file with
        // that name. Relative entries are skipped. With no match, or an empty PATH, it returns a
        // default File, which the constructor treats as "not installed".
        static juce::File findOnPath (const juce::String& program)
        {
            for (const auto& folderPath : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
                if (folderPath.startsWithChar ('/'))
                    if (const auto candidate = juce::File (folderPath).getChildFile (program); candidate.existsAsFile())
                        return candidate;

            return {};
        }

        // Declared before process, so it is built first and destroyed last, after the destructor
        // has stopped the daemon that uses it.
        wavebay::test::TemporaryFolder folder;
        juce::ChildProcess process;
        juce::String address, problem;
    };

    //==============================================================================
    // What the stand-in file manager was asked.
    struct ShowItemsCall
    {
        // objectPath and signature are filled for every ShowItems call, but uris and startupId
        // only when the body has the expected "(ass)" shape. A wrong body therefore still counts
        // as a call, with empty fields.
        juce::String objectPath, signature, startupId;
        juce::StringArray uris;
    };

    struct FakeFileManagerState
    {
        // Set before the filter is installed and only read afterwards, under lock.
        bool answerWithError = false;
        // Guards calls and answerWithError, because the filter runs on GDBus's thread while the
        // test thread reads through getCalls.
        std::mutex lock;
        std::vector<ShowItemsCall> calls;
    };

    // Answers org.freedesktop.FileManager1.ShowItems on GDBus's own thread,
    // recording each call, and lets every other message through.
    void* answerShowItems (void* connection, void* message, int incoming, void* userData)
    {
        // GDBus getters return null when a header is absent, so the comparison treats null as "not
        // equal" instead of passing it to strcmp.
        const auto is = [] (const char* text, const char* expected) { return text != nullptr && std::strcmp (text, expected) == 0; };

        // Outgoing messages and anything that is not a FileManager1.ShowItems call are handed back
        // untouched, so the connection's own RequestName and ReleaseName traffic still works.
        if (incoming == 0 || g_dbus_message_get_message_type (message) != 1 /* method call */
            || ! is (g_dbus_message_get_interface (message), "org.freedesktop.FileManager1")
            || ! is (g_dbus_message_get_member (message), "ShowItems"))
            return message;

        // userData is the heap-allocated shared_ptr made in FakeFileManager's constructor. It
        // keeps the state alive for as long as GDBus holds the filter.
        auto& state = **static_cast<std::shared_ptr<FakeFileManagerState>*> (userData);
        ShowItemsCall call;
        call.objectPath = juce::String::fromUTF8 (g_dbus_message_get_path (message));

        if (auto* body = g_dbus_message_get_body (message))
        {
            call.signature = g_variant_get_type_string (body);

            if (call.signature == "(ass)")
            {
                auto* uriArray = g_variant_get_child_value (body, 0);
                std::size_t count = 0;
                // The strings in the returned array belong to uriArray, so they are copied before
                // the container is freed with g_free and the child value is unreferenced.
                auto** uris = g_variant_get_strv (uriArray, &count);

                for (std::size_t i = 0; i < count; ++i)
                    call.uris.add (juce::String::fromUTF8 (uris[i]));

                g_free (static_cast<void*> (uris));
                g_variant_unref (uriArray);

                auto* startupId = g_variant_get_child_value (body, 1);
                call.startupId = juce::String::fromUTF8 (g_variant_get_string (startupId, nullptr));
                g_variant_unref (startupId);
            }
        }

        // The flag is copied out under the lock, so the reply is built and sent without holding
        // the mutex.
        bool answerWithError = false;

        {
            const std::lock_guard<std::mutex> guard (state.lock);
            state.calls.push_back (call);
            answerWithError = state.answerWithError;
        }

        // With answerWithError, the caller receives a D-Bus error whose message the tests look for
        // in the reveal's fileManagerError.
        auto* reply = answerWithError ? g_dbus_message_new_method_error_literal (message, "org.freedesktop.DBus.Error.Failed",
                                                                                 "the file manager is unwell")
                                      : g_dbus_message_new_method_reply (message);
        // The reply goes out on the same connection that owns the name, addressed to the caller by
        // the method call it answers.
        g_dbus_connection_send_message (connection, reply, 0, nullptr, nullptr);
        g_object_unref (reply);
        // Returning null consumes the call so that GDBus does nothing more with it. The filter
        // owned the message, so it releases it first, just as it releases its own reply.
        g_object_unref (message);
        return nullptr;
    }

    void deleteFakeFileManagerState (void* userData)
    {
        // GDBus calls this once the filter is removed. Deleting the copied shared_ptr drops only
        // the filter's share of the state.
        delete static_cast<std::shared_ptr<FakeFileManagerState>*> (userData);
    }

    // A stand-in for Nautilus and friends: owns org.freedesktop.FileManager1 on
    // the bus from its own connection and records the URIs it is asked to show.
    class FakeFileManager
    {
    public:
        // Construction connects a separate bus connection, installs the ShowItems filter and then
        // claims the name, in that order. The filter is therefore in place before any caller can
        // reach the name. Failures leave problem set.
        FakeFileManager (const juce::String& busAddress, bool answerWithError)
        {
            state->answerWithError = answerWithError;

            void* error = nullptr;
            connection = g_dbus_connection_new_for_address_sync (busAddress.toRawUTF8(),
                                                                 1 | 8 /* authentication client, message bus connection */,
                                                                 nullptr, nullptr, &error);

            if (connection == nullptr)
            {
                problem = "cannot connect: " + takeGLibError (error);
                return;
            }

            // The filter gets its own shared_ptr copy on the heap rather than this pointer, so the
            // state cannot vanish under a message being handled while the object is destroyed.
            filterId = g_dbus_connection_add_filter (connection, answerShowItems,
                                                     new std::shared_ptr<FakeFileManagerState> (state),
                                                     deleteFakeFileManagerState);

            // RequestName with the do-not-queue flag either makes this connection the owner now or
            // fails. It never leaves the connection waiting for the name behind another owner.
            auto* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "RequestName",
                                                       g_variant_new ("(su)", "org.freedesktop.FileManager1",
                                                                      4u /* do not queue */),
                                                       nullptr, 0, 5000, nullptr, &error);

            if (reply == nullptr)
            {
                problem = "cannot own the name: " + takeGLibError (error);
                return;
            }

            unsigned answer = 0;
            // The reply's body is a single uint32. 1 is the only answer that means the name is now
            // routed here.
            g_variant_get (reply, "(u)", &answer);
            g_variant_unref (reply);

            if (answer != 1 /* primary owner */)
                problem = "the name is taken (RequestName answered " + juce::String (answer) + ")";
        }

        // Returns at once when the connection failed, because no filter was added and no name was
        // requested.
        ~FakeFileManager()
        {
            if (connection == nullptr)
                return;

            // Released with a reply before the connection goes, so that the bus
            // no longer routes the name to us when the next call arrives.
            if (auto* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "ReleaseName",
                                                           g_variant_new ("(s)", "org.freedesktop.FileManager1"),
                                                           nullptr, 0, 5000, nullptr, nullptr))
                g_variant_unref (reply);

            // The connection is closed before the filter is removed, so no more incoming messages
            // reach answerShowItems. Unreferencing it then releases the connection.
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_dbus_connection_remove_filter (connection, filterId);
            g_object_unref (connection);
        }

        /** Empty when the name is ours. */
        const juce::String& getProblem() const noexcept { return problem; }

        // Returns a copy made under the lock, so the test can inspect it while GDBus keeps
        // appending.
        std::vector<ShowItemsCall> getCalls() const
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            return state->calls;
        }

    private:
        // Shared with the filter's userData copy, so either side may be destroyed last.
        std::shared_ptr<FakeFileManagerState> state = std::make_shared<FakeFileManagerState>();
        void* connection = nullptr;
        unsigned filterId = 0;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (FakeFileManager)
    };

    // Records the folders a reveal asks to open, and answers as told.
    struct RecordingOpener
    {
        juce::Array<juce::File> folders;
        bool succeed = true;

        // The returned FolderOpener captures this, so the RecordingOpener must outlive every call
        // to it. Each call records the folder before answering, so even failed opens are visible
        // in folders.
        FolderOpener get()
        {
            return [this] (const juce::File& folder)
            {
                folders.add (folder);
                return succeed ? juce::Result::ok() : juce::Result::fail ("the opener was told to fail");
            };
        }
    };

    // Creates the parent folders first so that deeply nested test names work. It returns the same
    // File for use inline.
    juce::File createFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("not really audio");
        return file;
    }

    // A name with everything a raw "file://" + path gets wrong.
    const char* const awkwardName = "take #1 at 100% \xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 & more.wav";
    // The exact form fileUriFor is expected to give for awkwardName. It is used at the end of a
    // longer expected URI, so a mismatch in any one character shows up there.
    const char* const awkwardNameEncoded = "take%20%231%20at%20100%25%20%C3%9Cn%C3%AFc%C3%B6d%C3%A9%20%26%20more.wav";

    //==============================================================================
    // GIO keeps the first session bus it connects to for the life of the process:
    // the bus is started, and DBUS_SESSION_BUS_ADDRESS set, before any reveal.
    // CTest runs each test in a process of its own, which gets a bus of its own.
    class FileRevealOnPrivateBus : public testing::Test
    {
    protected:
        // Runs once per suite. The environment variable is set only when the bus started, so a
        // failed start leaves the real session bus untouched and SetUp skips each test.
        static void SetUpTestSuite()
        {
            bus = std::make_unique<PrivateSessionBus>();

            if (bus->getProblem().isEmpty())
                busVariable = std::make_unique<wavebay::test::ScopedEnvironmentVariable> ("DBUS_SESSION_BUS_ADDRESS",
                                                                                         bus->getAddress());
        }

        // Unwinds in reverse: the environment variable is restored before the daemon it points at
        // is stopped.
        static void TearDownTestSuite()
        {
            busVariable.reset();
            bus.reset(); // kills the dbus-daemon
        }

        // GTEST_SKIP in SetUp stops the test body from running, so tests may assume busAddress()
        // is a live bus.
        void SetUp() override
        {
            if (bus->getProblem().isNotEmpty())
                GTEST_SKIP() << "needs a private D-Bus session bus: " << bus->getProblem();
        }

        static juce::String busAddress() { return bus->getAddress(); }

        // A fresh folder for each test, so files and folders created by one test never show up in
        // another.
        wavebay::test::TemporaryFolder folder;

    private:
        static inline std::unique_ptr<PrivateSessionBus> bus;
        static inline std::unique_ptr<wavebay::test::ScopedEnvironmentVariable> busVariable;
    };
}

//==============================================================================
// Every path becomes the RFC 3986 URI, which GLib reads back to the same path and
// which equals GLib's own URI once its bare sub-delimiters are encoded too.
TEST (FileUris, EncodesPathsAsGLibDoes)
{
    struct Row
    {
        const char* path;
        const char* uri;
    };

    const Row rows[] = {
        { "/tmp/plain/Take_01-a.b~c.wav", "file:///tmp/plain/Take_01-a.b~c.wav" },
        { "/tmp/with space/take 1.wav", "file:///tmp/with%20space/take%201.wav" },
        { "/tmp/hash #1.wav", "file:///tmp/hash%20%231.wav" },
        { "/tmp/100%.wav", "file:///tmp/100%25.wav" },
        { "/tmp/%41 not an escape.wav", "file:///tmp/%2541%20not%20an%20escape.wav" },
        { "/tmp/what?.wav", "file:///tmp/what%3F.wav" },
        { "/tmp/a&b+c=d.wav", "file:///tmp/a%26b%2Bc%3Dd.wav" },
        { "/tmp/[x];y,z!'()*:@$.wav", "file:///tmp/%5Bx%5D%3By%2Cz%21%27%28%29%2A%3A%40%24.wav" },
        { "/tmp/\"quoted\" <tag> {b} |p| \\ ^ `.wav",
          "file:///tmp/%22quoted%22%20%3Ctag%3E%20%7Bb%7D%20%7Cp%7C%20%5C%20%5E%20%60.wav" },
        { "/tmp/\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9/\xc3\x87\xc3\xa0.wav",
          "file:///tmp/%C3%9Cn%C3%AFc%C3%B6d%C3%A9/%C3%87%C3%A0.wav" },
        { "/tmp/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.wav", "file:///tmp/%E6%97%A5%E6%9C%AC%E8%AA%9E.wav" },
        { "/tmp/\xf0\x9f\x8e\xb5 take.wav", "file:///tmp/%F0%9F%8E%B5%20take.wav" },
        { "/", "file:///" },
    };

    for (const auto& row : rows)
    {
        const auto path = juce::String::fromUTF8 (row.path);
        const juce::File file (path);
        SCOPED_TRACE (row.path);

        // Four checks per row: the program's encoding, GLib's encoding normalised the same way,
        // GLib decoding the program's URI, and the program decoding its own URI.
        EXPECT_EQ (fileUriFor (file), juce::String (row.uri));
        EXPECT_EQ (glibUriEncodingEveryReservedCharacter (path), juce::String (row.uri));
        EXPECT_EQ (glibPathFromUri (row.uri), path);
        EXPECT_EQ (fileFromUri (row.uri), file);

        void* error = nullptr;
        const auto glibUri = takeGLibString (g_filename_to_uri (row.path, nullptr, &error));
        EXPECT_EQ (fileFromUri (glibUri), file) << glibUri;
    }
}

// Several files keep their order; an invalid File gives no URI.
TEST (FileUris, ListsUrisInOrder)
{
    // The default File in the middle is invalid and is dropped, so three files give two URIs, with
    // the other two kept in order.
    const juce::Array<juce::File> files { juce::File ("/tmp/b 2.wav"), juce::File(), juce::File ("/tmp/a#1.wav") };

    EXPECT_EQ (fileUrisFor (files), juce::StringArray ({ "file:///tmp/b%202.wav", "file:///tmp/a%231.wav" }));
    EXPECT_EQ (fileUriFor (juce::File()), juce::String());
}

// The forms of file URIs that other programs send are read as GLib reads them,
// and everything else gives an invalid File.
TEST (FileUris, DecodesFileUrisAsGLibDoes)
{
    struct Row
    {
        const char* uri;
        const char* path; // "" for an invalid File
        // For these rows, decoding gives bytes that are not valid UTF-8. The program rejects them,
        // while GLib returns them as a path.
        bool glibAgrees;  // false where GLib returns a path that is not valid UTF-8
    };

    const Row rows[] = {
        { "file:///tmp/a%20b.wav", "/tmp/a b.wav", true },
        { "file://localhost/tmp/a.wav", "/tmp/a.wav", true },
        { "file:/tmp/a.wav", "/tmp/a.wav", true },
        { "FILE:///tmp/a.wav", "/tmp/a.wav", true },
        { "file:///tmp/%c3%a9t%c3%a9.wav", "/tmp/\xc3\xa9t\xc3\xa9.wav", true },
        { "file:///tmp/raw space & plus+.wav", "/tmp/raw space & plus+.wav", true },
        { "file:///tmp/question?.wav", "/tmp/question?.wav", true },
        { "file:///", "/", true },
        { "file://otherhost/tmp/a.wav", "", true },
        { "http://example.com/a.wav", "", true },
        { "file:tmp/a.wav", "", true },
        { "/tmp/a.wav", "", true },
        { "", "", true },
        { "file://localhost", "", true },
        { "file:///tmp/a%2", "", true },
        { "file:///tmp/a%zz.wav", "", true },
        { "file:///tmp/a%2Fb.wav", "", true },
        { "file:///tmp/a%00b.wav", "", true },
        { "file:///tmp/a.wav#fragment", "", true },
        { "file:///tmp/%FF.wav", "", false },
        { "file:///tmp/a%C3.wav", "", false },
        { "file:///tmp/%C3%28.wav", "", false },
        { "file:///tmp/%ED%A0%80.wav", "", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.uri);
        const auto expected = juce::String::fromUTF8 (row.path);

        // Compares full path names, so an invalid File must come out as "" and not as some other
        // path.
        EXPECT_EQ (fileFromUri (row.uri).getFullPathName(), expected);

        if (row.glibAgrees)
            EXPECT_EQ (glibPathFromUri (row.uri), expected);
        else
            EXPECT_TRUE (glibPathFromUri (row.uri).isNotEmpty()) << "GLib takes the bytes as they are";
    }
}

//==============================================================================
// A file whose name has spaces, '#', '%', '&' and non-ASCII letters reaches the
// file manager as exactly its URI, and nothing else is opened.
TEST_F (FileRevealOnPrivateBus, SendsTheFilesUriToTheFileManager)
{
    // The fake must own the name before the reveal runs; otherwise the reveal would take the
    // fallback route and the test would fail for the wrong reason.
    FakeFileManager fileManager (busAddress(), false);
    ASSERT_TRUE (fileManager.getProblem().isEmpty()) << fileManager.getProblem();

    const auto file = createFile (folder.getChildFile (juce::String::fromUTF8 ("session \xc3\xa9t\xc3\xa9")).getChildFile (juce::String::fromUTF8 (awkwardName)));
    RecordingOpener opener;

    // revealInFileManagerVia takes the opener explicitly, so the test can prove the folder
    // fallback was not used on the file-manager route.
    const auto outcome = revealInFileManagerVia (file, opener.get());

    EXPECT_EQ (outcome.route, RevealRoute::fileManager);
    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.fileManagerError.isEmpty()) << outcome.fileManagerError;
    EXPECT_TRUE (opener.folders.isEmpty());

    const auto calls = fileManager.getCalls();
    // The D-Bus call is synchronous for the reveal. By the time it returns, the filter has already
    // recorded the call, so no waiting is needed.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].objectPath, "/org/freedesktop/FileManager1");
    EXPECT_EQ (calls[0].signature, "(ass)");
    EXPECT_EQ (calls[0].startupId, juce::String());
    // Both the folder and the file name need encoding: the folder name has a space and UTF-8
    // letters, and the file name has '#', '%', '&' and spaces.
    EXPECT_EQ (calls[0].uris, juce::StringArray (fileUriFor (folder.get()) + "/session%20%C3%A9t%C3%A9/" + awkwardNameEncoded));
    // Decoding the URI the file manager received must give back the very file that was revealed.
    EXPECT_EQ (fileFromUri (calls[0].uris[0]), file);
}

// A folder is shown as itself (selected in its parent), through the public function.
TEST_F (FileRevealOnPrivateBus, ShowsAFolderItself)
{
    FakeFileManager fileManager (busAddress(), false);
    ASSERT_TRUE (fileManager.getProblem().isEmpty()) << fileManager.getProblem();

    const auto subfolder = folder.getChildFile ("Day 2 #b");
    ASSERT_TRUE (subfolder.createDirectory().wasOk());

    // Goes through the public function, which uses the real folder opener. A ShowItems call
    // recorded here shows the file-manager route was taken.
    const auto result = revealInFileManager (subfolder);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    const auto calls = fileManager.getCalls();
    ASSERT_EQ (calls.size(), 1u);
    // The folder's own URI is sent, not its parent's. '#' becomes %23 and the spaces become %20.
    EXPECT_EQ (calls[0].uris, juce::StringArray (fileUriFor (folder.get()) + "/Day%202%20%23b"));
}

// With no file manager on the bus the parent folder is opened instead, and the
// outcome says so and why.
TEST_F (FileRevealOnPrivateBus, OpensTheParentFolderWhenNoFileManagerAnswers)
{
    // No fake is created, so nobody owns org.freedesktop.FileManager1. Because the private bus
    // cannot start a service for it, the call fails at once.
    const auto file = createFile (folder.getChildFile ("Day 1").getChildFile (juce::String::fromUTF8 (awkwardName)));
    RecordingOpener opener;

    const auto outcome = revealInFileManagerVia (file, opener.get());

    EXPECT_EQ (outcome.route, RevealRoute::parentFolderOpened);
    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // The failure names the missing service, so the outcome can say why the fallback was used.
    EXPECT_TRUE (outcome.fileManagerError.contains ("org.freedesktop.FileManager1")) << outcome.fileManagerError;
    // Exactly one folder is opened: the file's parent, "Day 1", with no second attempt.
    EXPECT_EQ (opener.folders, juce::Array<juce::File> { folder.getChildFile ("Day 1") });
}

// A file manager that answers with an error counts as no file manager.
TEST_F (FileRevealOnPrivateBus, OpensTheParentFolderWhenTheFileManagerFails)
{
    FakeFileManager fileManager (busAddress(), true);
    ASSERT_TRUE (fileManager.getProblem().isEmpty()) << fileManager.getProblem();

    const auto file = createFile (folder.getChildFile ("take.wav"));
    RecordingOpener opener;

    const auto outcome = revealInFileManagerVia (file, opener.get());

    // An error reply is not retried; one call is made before falling back.
    EXPECT_EQ (fileManager.getCalls().size(), 1u);
    EXPECT_EQ (outcome.route, RevealRoute::parentFolderOpened);
    EXPECT_TRUE (outcome.fileManagerError.contains ("the file manager is unwell")) << outcome.fileManagerError;
    // The file sits directly in the temporary folder, so the parent that is opened is the folder
    // itself.
    EXPECT_EQ (opener.folders, juce::Array<juce::File> { folder.get() });
}

// When the folder cannot be opened either, the result fails and gives both reasons.
TEST_F (FileRevealOnPrivateBus, FailsWithBothReasonsWhenNothingWorks)
{
    const auto file = createFile (folder.getChildFile ("take.wav"));
    RecordingOpener opener;
    opener.succeed = false;

    // Both routes fail: no file manager owns the name and the opener refuses. The route must then
    // be failed, not parentFolderOpened.
    const auto outcome = revealInFileManagerVia (file, opener.get());

    EXPECT_EQ (outcome.route, RevealRoute::failed);
    EXPECT_TRUE (outcome.result.failed());
    // The message combines the D-Bus failure with the opener's message, so both causes can be read
    // from one result.
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("org.freedesktop.FileManager1")) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("the opener was told to fail")) << outcome.result.getErrorMessage();
}

// A missing item is refused before anything is asked or opened.
TEST_F (FileRevealOnPrivateBus, RefusesAMissingItem)
{
    FakeFileManager fileManager (busAddress(), false);
    ASSERT_TRUE (fileManager.getProblem().isEmpty()) << fileManager.getProblem();
    RecordingOpener opener;

    // The fake owns the name and would answer successfully, so an empty call list proves the check
    // on existence comes first.
    const auto outcome = revealInFileManagerVia (folder.getChildFile ("gone.wav"), opener.get());

    EXPECT_EQ (outcome.route, RevealRoute::failed);
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("does not exist")) << outcome.result.getErrorMessage();
    EXPECT_TRUE (fileManager.getCalls().empty());
    EXPECT_TRUE (opener.folders.isEmpty());
}

//==============================================================================
// xdg-open gets the folder as one argument, untouched by any shell, even with
// quotes and "$(...)" in its name.
TEST (OpenFolderWithXdgOpen, PassesThePathAsOneArgument)
{
    wavebay::test::TemporaryFolder folder;
    const auto tools = folder.getChildFile ("bin");
    const auto record = folder.getChildFile ("opened.txt");
    const auto script = tools.getChildFile ("xdg-open");
    ASSERT_TRUE (tools.createDirectory().wasOk());
    // The fake xdg-open writes its argument count and first argument to a ".part" file and then
    // renames it. The record therefore appears complete at once, and the polling below never reads
    // a half-written file.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.getFullPathName() + ".part'\n"
                                         "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    // The tools folder comes first on PATH, so this script is found before any real xdg-open.
    const wavebay::test::ScopedEnvironmentVariable path ("PATH", tools.getFullPathName() + ":/usr/bin:/bin");

    // The name holds a command substitution, double and single quotes, '&' and non-ASCII letters.
    // Any shell interpretation would split it, alter it or run "touch pwned".
    const auto target = folder.getChildFile (juce::String::fromUTF8 ("odd $(touch pwned) \"q\" 'single' & \xc3\xa9"));
    ASSERT_TRUE (target.createDirectory().wasOk());

    const auto result = openFolderWithXdgOpen (target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // xdg-open may be started without waiting, so the test polls for up to 1000 × 10 ms, that is
    // ten seconds, for the record to appear.
    for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    // "1|" proves exactly one argument arrived, and the rest must equal the full path byte for
    // byte.
    EXPECT_EQ (record.loadFileAsString(), "1|" + target.getFullPathName());
    // A substitution run by a shell would create "pwned" in that shell's working directory, so
    // both the test folder and the current directory are checked.
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

// Without xdg-open on PATH the result says it could not be started.
TEST (OpenFolderWithXdgOpen, FailsWhenXdgOpenIsMissing)
{
    wavebay::test::TemporaryFolder folder;
    // PATH holds only an empty temporary folder, so xdg-open cannot be found anywhere and starting
    // it must fail with a message that names it.
    const wavebay::test::ScopedEnvironmentVariable path ("PATH", folder.get().getFullPathName());

    const auto result = openFolderWithXdgOpen (folder.get());

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open")) << result.getErrorMessage();
}
