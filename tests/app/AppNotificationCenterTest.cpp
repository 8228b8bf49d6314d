/*
 * Checks that AppNotificationCenter announces file creations, deletions, renames and changes to
 * its listeners in reverse registration order, ignores a second registration of the same listener,
 * and copes with listeners that add or remove listeners during an announcement. All
 * RecordingListeners append to one shared log, so a single vector captures the order across
 * listeners and operations. Each test compares that log with the expected sequence. The fixture
 * owns the centre and four listeners, and its TearDown unregisters all four, including ones that
 * were never added.
 */
#include "app/AppNotificationCenter.h"

#include "support/TestSupport.h"

#include <vector>

namespace
{
    // Records every call as "<name>:<operation>:<first path or empty>" and runs
    // an optional action inside the call.
    struct RecordingListener final : public AppNotificationCenter::NotificationListener
    {
        // Only a reference to sharedLog is kept, so the log must outlive the listener.
        RecordingListener (juce::String listenerName, std::vector<juce::String>& sharedLog)
            : name (std::move (listenerName)), log (sharedLog) {}

        void notificationFilesDidCreate (const juce::Array<juce::File>& files) override  { record ("create", files); }
        void notificationFilesDidDelete (const juce::Array<juce::File>& files) override  { record ("delete", files); }
        void notificationFilesDidChange (const juce::Array<juce::File>& files) override  { record ("change", files); }

        void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override
        {
            // Only the first pair is recorded, as old>new. An empty array leaves the part after
            // the last colon empty, giving "A:rename:".
            log.push_back (name + ":rename:" + (pairs.isEmpty() ? juce::String() : pairs[0].oldFile.getFileName() + ">" + pairs[0].newFile.getFileName()));
            runAction();
        }

        void record (const char* operation, const juce::Array<juce::File>& files)
        {
            // For example, listener "B" told of someFile's creation logs "B:create:take.wav".
            log.push_back (name + ":" + operation + ":" + (files.isEmpty() ? juce::String() : files[0].getFileName()));
            // The action runs after logging, so a listener that removes others still appears in
            // the log itself.
            runAction();
        }

        void runAction()
        {
            if (action != nullptr)
                action();
        }

        juce::String name;
        std::vector<juce::String>& log;
        // Empty unless a test sets it to change the centre's list in the middle of an
        // announcement.
        std::function<void()> action;
    };

    struct NotificationCenterFixture : public testing::Test
    {
        // Declared before the listeners, so it is constructed before they bind their references to
        // it and destroyed after them.
        std::vector<juce::String> log;
        AppNotificationCenter centre;
        RecordingListener a { "A", log }, b { "B", log }, c { "C", log }, d { "D", log };

        void registerABC()
        {
            centre.addListener (&a);
            centre.addListener (&b);
            centre.addListener (&c);
        }

        void TearDown() override
        {
            // ChangesToTheListDuringDelivery also calls this between cases to unregister
            // everything, whether it was registered or not.
            for (auto* l : { &a, &b, &c, &d })
                centre.removeListener (l);
        }
    };

    const juce::File someFile { "/tmp/take.wav" };
    const juce::File otherFile { "/tmp/take 2.wav" };
}

// Every announcement reaches every listener once, last registered first, with its argument.
TEST_F (NotificationCenterFixture, DeliversEachOperationLastRegisteredFirst)
{
    registerABC();
    // The expected log has three entries per operation, not four, which shows this second
    // registration was ignored.
    centre.addListener (&b); // a second registration is ignored

    centre.notifyFilesDidCreate ({ someFile });
    centre.notifyFilesDidDelete ({ someFile });
    centre.notifyFilesDidRename ({ FileRenamePair { someFile, otherFile } });
    centre.notifyFilesDidChange ({ otherFile });

    const std::vector<juce::String> expected {
        "C:create:take.wav", "B:create:take.wav", "A:create:take.wav",
        "C:delete:take.wav", "B:delete:take.wav", "A:delete:take.wav",
        "C:rename:take.wav>take 2.wav", "B:rename:take.wav>take 2.wav", "A:rename:take.wav>take 2.wav",
        "C:change:take 2.wav", "B:change:take 2.wav", "A:change:take 2.wav"
    };
    // Twelve entries: four operations times three listeners, always in the order C, B, A.
    EXPECT_EQ (log, expected);
}

// Empty arrays are delivered like any other.
TEST_F (NotificationCenterFixture, DeliversEmptyArrays)
{
    centre.addListener (&a);
    centre.notifyFilesDidCreate ({});
    centre.notifyFilesDidRename ({});
    // The empty arrays leave the file part empty, e.g. "A:create:".
    EXPECT_EQ (log, (std::vector<juce::String> { "A:create:", "A:rename:" }));
}

// Listeners that add or remove listeners while an announcement is delivered.
TEST_F (NotificationCenterFixture, ChangesToTheListDuringDelivery)
{
    struct Case
    {
        const char* description;
        std::function<void (NotificationCenterFixture&)> arrange;
        std::vector<juce::String> expected;
    };

    // Delivery runs C, B, A. A listener removed before its turn is skipped, and one added during
    // delivery is not reached until the next announcement.
    const std::vector<Case> cases {
        { "C removes itself: B and A are still called once each",
          [] (NotificationCenterFixture& f) { f.c.action = [&f] { f.centre.removeListener (&f.c); }; },
          { "C:create:take.wav", "B:create:take.wav", "A:create:take.wav" } },
        { "B removes itself in the middle",
          [] (NotificationCenterFixture& f) { f.b.action = [&f] { f.centre.removeListener (&f.b); }; },
          { "C:create:take.wav", "B:create:take.wav", "A:create:take.wav" } },
        { "C removes A, which has not been called yet: A is skipped and nobody is called twice",
          [] (NotificationCenterFixture& f) { f.c.action = [&f] { f.centre.removeListener (&f.a); }; },
          { "C:create:take.wav", "B:create:take.wav" } },
        { "A removes C, which was already called",
          [] (NotificationCenterFixture& f) { f.a.action = [&f] { f.centre.removeListener (&f.c); }; },
          { "C:create:take.wav", "B:create:take.wav", "A:create:take.wav" } },
        { "C adds D: D is not called for this announcement",
          [] (NotificationCenterFixture& f) { f.c.action = [&f] { f.centre.addListener (&f.d); }; },
          { "C:create:take.wav", "B:create:take.wav", "A:create:take.wav" } },
        { "B removes C and A",
          [] (NotificationCenterFixture& f) { f.b.action = [&f] { f.centre.removeListener (&f.c); f.centre.removeListener (&f.a); }; },
          { "C:create:take.wav", "B:create:take.wav" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        // The listeners and the log outlive each case, so the log, the registrations and the
        // actions are reset first. Without that, an action from an earlier case would fire again.
        log.clear();
        TearDown();
        for (auto* l : { &a, &b, &c, &d })
            l->action = nullptr;

        registerABC();
        // The action is installed after registration and before the announcement, so it runs
        // inside notifyFilesDidCreate.
        testCase.arrange (*this);
        centre.notifyFilesDidCreate ({ someFile });
        EXPECT_EQ (log, testCase.expected);
    }
}

// A rename and its undo are announced as mirror images.
TEST_F (NotificationCenterFixture, RenameAndUndoAreMirrorImages)
{
    centre.addListener (&a);
    centre.notifyFilesDidRename ({ FileRenamePair { someFile, otherFile } });
    centre.notifyFilesDidRename ({ FileRenamePair { otherFile, someFile } });
    // The second rename gives the same pair with its two sides swapped.
    EXPECT_EQ (log, (std::vector<juce::String> { "A:rename:take.wav>take 2.wav", "A:rename:take 2.wav>take.wav" }));
}
