#include "edit/MetadataNodeImpl.h"
#include "formats/WavMetadata.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
    namespace Keys = juce::mod::WavMetadata::Keys;

    /** Stands in for the document: a real undo manager with the document's
        transaction rule. The outermost begin starts a new undo transaction
        with its name; inner begin/end pairs join it; the last end starts an
        empty transaction so that the next edit cannot join the finished one.
    */
    struct TestHost final : public MetadataNodeImpl::Host
    {
        juce::UndoManager& getUndoManager() override { return undoManager; }

        void beginEditTransaction (const juce::String& name) override
        {
            if (depth++ == 0)
                undoManager.beginNewTransaction (name);
        }

        void endEditTransaction() override
        {
            if (--depth == 0)
                undoManager.beginNewTransaction();
        }

        juce::UndoManager undoManager;
        int depth = 0;
    };

    /** Writes every call it gets as "name:key" into a shared log. */
    struct LoggingListener final : public MetadataNode::Listener
    {
        LoggingListener (std::vector<std::string>& logToUse, std::string nameToUse)
            : log (logToUse), name (std::move (nameToUse)) {}

        void metadataChanged (MetadataNode& changedNode, const juce::String& key) override
        {
            EXPECT_EQ (&changedNode, expectedNode);
            log.push_back (name + ":" + key.toStdString());

            if (removeSelfOnCall)
                changedNode.removeListener (this);
        }

        std::vector<std::string>& log;
        std::string name;
        MetadataNode* expectedNode = nullptr;
        bool removeSelfOnCall = false;
    };

    /** A node over an array with a few broadcast values, counting onChange into the log. */
    class MetadataNodeTest : public ::testing::Test
    {
    protected:
        MetadataNodeTest()
        {
            values.set (Keys::bwavDescription, "Take 1");
            values.set (Keys::bwavOriginator, "Varnix");
            values.set (Keys::bwavTimeReference, "50");
            node.onChange = [this] { log.push_back ("onChange"); };
        }

        int countUndoSteps()
        {
            int steps = 0;

            while (host.undoManager.undo())
                ++steps;

            return steps;
        }

        TestHost host;
        juce::StringPairArray values { true };
        MetadataNodeImpl node { host, values };
        std::vector<std::string> log;
    };

    using Log = std::vector<std::string>;
}

// Setting a key to its current value (in any key spelling) makes no undo step, no notification and no onChange.
TEST_F (MetadataNodeTest, SameValueChangesNothing)
{
    LoggingListener listener (log, "a");
    listener.expectedNode = &node;
    node.addListener (&listener);

    EXPECT_TRUE (node.setValue (Keys::bwavDescription, "Take 1"));
    EXPECT_TRUE (node.setValue ("BWAV Description", "Take 1"));

    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (values.size(), 3);
    node.removeListener (&listener);
}

// A missing key already reads as empty, so setting it to empty adds nothing.
TEST_F (MetadataNodeTest, EmptyValueForMissingKeyAddsNothing)
{
    EXPECT_TRUE (node.setValue ("bwav origination date", {}));

    EXPECT_FALSE (values.containsKey ("bwav origination date"));
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_TRUE (log.empty());
}

// A value differing only in letter case is a change.
TEST_F (MetadataNodeTest, ValueCaseIsAChange)
{
    EXPECT_TRUE (node.setValue (Keys::bwavDescription, "TAKE 1"));
    EXPECT_EQ (node.getValue (Keys::bwavDescription), "TAKE 1");
    EXPECT_EQ (countUndoSteps(), 1);
    EXPECT_EQ (node.getValue (Keys::bwavDescription), "Take 1");
}

// A new key is added; undo removes the key altogether, redo brings it back.
TEST_F (MetadataNodeTest, NewKeyUndoRemovesIt)
{
    EXPECT_TRUE (node.setValue (Keys::bwavOriginatorRef, "REF-0001"));
    EXPECT_EQ (values.size(), 4);
    EXPECT_EQ (node.getValue (Keys::bwavOriginatorRef), "REF-0001");
    EXPECT_EQ (log, (Log { "onChange" }));

    ASSERT_TRUE (host.undoManager.undo());
    EXPECT_FALSE (values.containsKey (Keys::bwavOriginatorRef));
    EXPECT_EQ (values.size(), 3);
    EXPECT_EQ (node.getValue (Keys::bwavOriginatorRef), "");

    ASSERT_TRUE (host.undoManager.redo());
    EXPECT_EQ (node.getValue (Keys::bwavOriginatorRef), "REF-0001");
    EXPECT_EQ (values.getAllKeys().indexOf (Keys::bwavOriginatorRef), 3);
}

// An existing key gets the new text; undo restores the old text exactly (also an empty one that existed), redo reapplies.
TEST_F (MetadataNodeTest, ExistingKeyUndoRestoresOldText)
{
    values.set ("bwav coding history", "");

    struct Case { const char* key; const char* oldText; const char* newText; };
    const Case cases[] = {
        { Keys::bwavDescription, "Take 1", "Take 1, kept" },
        { Keys::bwavOriginator, "Varnix", "" },
        { "bwav coding history", "", "A=PCM,F=48000,W=24,M=stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto sizeBefore = values.size();

        EXPECT_TRUE (node.setValue (c.key, c.newText));
        EXPECT_EQ (node.getValue (c.key), c.newText);

        ASSERT_TRUE (host.undoManager.undo());
        EXPECT_TRUE (values.containsKey (c.key));
        EXPECT_EQ (node.getValue (c.key), c.oldText);
        EXPECT_EQ (values.size(), sizeBefore);

        ASSERT_TRUE (host.undoManager.redo());
        EXPECT_EQ (node.getValue (c.key), c.newText);
        ASSERT_TRUE (host.undoManager.undo());
    }
}

// The action itself: what it records, perform, undo, perform again; size is the base class's default.
TEST (MetadataEditUndoAction, RecordsPerformsAndUndoes)
{
    juce::StringPairArray values;
    values.set ("bwav description", "old");

    MetadataEditUndoAction existing (values, "BWAV DESCRIPTION", "new");
    EXPECT_TRUE (existing.getHadValue());
    EXPECT_EQ (existing.getOldValue(), "old");
    EXPECT_EQ (existing.getSizeInUnits(), 10);

    EXPECT_TRUE (existing.perform());
    EXPECT_EQ (values.getAllKeys(), juce::StringArray ("bwav description"));
    EXPECT_EQ (values["bwav description"], "new");
    EXPECT_TRUE (existing.undo());
    EXPECT_EQ (values["bwav description"], "old");

    MetadataEditUndoAction missing (values, "bwav originator", "Varnix");
    EXPECT_FALSE (missing.getHadValue());
    EXPECT_TRUE (missing.perform());
    EXPECT_EQ (values.size(), 2);
    EXPECT_TRUE (missing.undo());
    EXPECT_EQ (values.size(), 1);
    EXPECT_TRUE (missing.undo());  // undoing again finds nothing to remove
    EXPECT_EQ (values.size(), 1);
    EXPECT_TRUE (missing.perform());
    EXPECT_EQ (values["bwav originator"], "Varnix");
}

// Keys differing only in case address the same value, whatever case rule the document's array was made with.
TEST (MetadataNodeKeys, CaseInsensitiveUnderEitherArrayRule)
{
    for (const bool arrayIgnoresCase : { true, false })
    {
        SCOPED_TRACE (arrayIgnoresCase ? "array ignores case" : "array compares case");
        TestHost host;
        juce::StringPairArray values (arrayIgnoresCase);
        values.set ("bwav Description", "Take 1");
        MetadataNodeImpl node (host, values);

        EXPECT_EQ (node.getValue ("BWAV DESCRIPTION"), "Take 1");
        EXPECT_EQ (node.getValue ("bwav description"), "Take 1");

        EXPECT_TRUE (node.setValue ("BWAV DESCRIPTION", "Take 2"));
        EXPECT_EQ (values.getAllKeys(), juce::StringArray ("bwav Description"));  // stored spelling kept
        EXPECT_EQ (node.getValue ("bwav description"), "Take 2");

        EXPECT_TRUE (node.setValue ("Bwav Description", "Take 2"));  // same value, other spelling
        EXPECT_TRUE (host.undoManager.undo());
        EXPECT_EQ (values.size(), 1);
        EXPECT_EQ (node.getValue ("bwav description"), "Take 1");
        EXPECT_FALSE (host.undoManager.canUndo());

        // A new key added in one spelling and undone in another is removed.
        EXPECT_TRUE (node.setValue ("Bwav Originator", "Varnix"));
        EXPECT_EQ (node.getValue ("BWAV ORIGINATOR"), "Varnix");
        EXPECT_TRUE (host.undoManager.undo());
        EXPECT_EQ (values.size(), 1);
        EXPECT_EQ (node.getValue ("bwav originator"), "");
    }
}

// Listeners: null and duplicates are ignored; the last registered hears first; onChange comes after them all.
TEST_F (MetadataNodeTest, ListenersInReverseOrderThenOnChange)
{
    LoggingListener a (log, "a"), b (log, "b"), c (log, "c"), stranger (log, "x");

    for (auto* l : { &a, &b, &c, &stranger })
        l->expectedNode = &node;

    node.addListener (&a);
    node.addListener (&b);
    node.addListener (nullptr);
    node.addListener (&c);
    node.addListener (&b);

    EXPECT_TRUE (node.setValue ("Bwav Description", "Take 2"));
    EXPECT_EQ (log, (Log { "c:Bwav Description", "b:Bwav Description", "a:Bwav Description", "onChange" }));

    // Removing one, a null and one never added leaves the others in order.
    log.clear();
    node.removeListener (&b);
    node.removeListener (nullptr);
    node.removeListener (&stranger);
    EXPECT_TRUE (node.setValue (Keys::bwavOriginator, "Olmo"));
    EXPECT_EQ (log, (Log { "c:bwav originator", "a:bwav originator", "onChange" }));

    // notifyAllChanged: an empty key to every listener, no onChange.
    log.clear();
    node.notifyAllChanged();
    EXPECT_EQ (log, (Log { "c:", "a:" }));

    node.removeListener (&a);
    node.removeListener (&c);
}

// A listener that removes itself while being told does not make the node skip or repeat the others.
TEST_F (MetadataNodeTest, ListenerRemovingItselfDuringCall)
{
    LoggingListener a (log, "a"), b (log, "b"), c (log, "c");

    for (auto* l : { &a, &b, &c })
        l->expectedNode = &node;

    b.removeSelfOnCall = true;
    node.addListener (&a);
    node.addListener (&b);
    node.addListener (&c);

    node.notifyAllChanged();
    node.notifyAllChanged();
    EXPECT_EQ (log, (Log { "c:", "b:", "a:", "c:", "a:" }));

    node.removeListener (&a);
    node.removeListener (&c);
}

// Without onChange the node still changes and notifies.
TEST_F (MetadataNodeTest, WorksWithoutOnChange)
{
    node.onChange = nullptr;
    EXPECT_TRUE (node.setValue (Keys::bwavDescription, "Take 3"));
    EXPECT_EQ (node.getValue (Keys::bwavDescription), "Take 3");
    EXPECT_TRUE (log.empty());
}

// Two changes inside one outer transaction undo together as that transaction; changes on their own are one "meta" step each.
TEST_F (MetadataNodeTest, ChangesInsideOuterTransactionUndoTogether)
{
    host.beginEditTransaction ("tctrim");
    EXPECT_TRUE (node.setValue (Keys::bwavTimeReference, "150"));
    EXPECT_TRUE (node.setValue (Keys::bwavDescription, "Trimmed"));
    host.endEditTransaction();

    EXPECT_TRUE (node.setValue (Keys::bwavOriginator, "Olmo"));
    EXPECT_TRUE (node.setValue (Keys::bwavOriginator, "Olmo 2"));

    EXPECT_EQ (host.undoManager.getUndoDescription(), "meta");
    ASSERT_TRUE (host.undoManager.undo());
    EXPECT_EQ (node.getValue (Keys::bwavOriginator), "Olmo");
    ASSERT_TRUE (host.undoManager.undo());
    EXPECT_EQ (node.getValue (Keys::bwavOriginator), "Varnix");

    EXPECT_EQ (host.undoManager.getUndoDescription(), "tctrim");
    ASSERT_TRUE (host.undoManager.undo());
    EXPECT_EQ (node.getValue (Keys::bwavTimeReference), "50");
    EXPECT_EQ (node.getValue (Keys::bwavDescription), "Take 1");
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_EQ (host.depth, 0);
}

// isAvailable is false until the document says the values came from a load, and follows it after.
TEST_F (MetadataNodeTest, AvailableFollowsTheDocument)
{
    EXPECT_FALSE (node.isAvailable());
    node.setAvailable (true);
    EXPECT_TRUE (node.isAvailable());
    node.setAvailable (false);
    EXPECT_FALSE (node.isAvailable());
}

// The node reads the document's array itself: values replaced by a load are seen at once.
TEST_F (MetadataNodeTest, ReadsTheDocumentsArrayLive)
{
    juce::StringPairArray loaded;
    loaded.set ("BWAV TIME REFERENCE", "96000");
    values = loaded;

    EXPECT_EQ (node.getValue (Keys::bwavTimeReference), "96000");
    EXPECT_EQ (node.getValue (Keys::bwavDescription), "");

    values.clear();
    EXPECT_EQ (node.getValue (Keys::bwavTimeReference), "");
}

// The time reference as the trim writes it: a 64-bit frame count as decimal text, advanced by the frames removed, undone exactly.
TEST_F (MetadataNodeTest, TimeReferenceRoundTrips)
{
    struct Case { juce::int64 before; juce::int64 removed; };
    const Case cases[] = {
        { 50, 100 },                                         // 50 + 100 = 150
        { 4294967295LL, 1 },                                 // crosses 32 bits
        { 24LL * 3600 * 192000 * 1000, 48000 },              // far past 32 bits
        { std::numeric_limits<juce::int64>::max() - 7, 7 },  // the largest value
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.before));
        values.set (Keys::bwavTimeReference, juce::String (c.before));
        const auto before = node.getValue (Keys::bwavTimeReference);

        host.beginEditTransaction ("tctrim");
        const auto old = node.getValue (Keys::bwavTimeReference).getLargeIntValue();
        EXPECT_TRUE (node.setValue (Keys::bwavTimeReference, juce::String (old + c.removed)));
        host.endEditTransaction();

        EXPECT_EQ (node.getValue (Keys::bwavTimeReference).getLargeIntValue(), c.before + c.removed);
        EXPECT_EQ (node.getValue (Keys::bwavTimeReference), juce::String (c.before + c.removed));

        ASSERT_TRUE (host.undoManager.undo());
        EXPECT_EQ (node.getValue (Keys::bwavTimeReference), before);
    }

    EXPECT_EQ (values.size(), 3);
}
