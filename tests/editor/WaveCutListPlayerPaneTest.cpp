// The player pane in a real window over a real document and a real player:
// WAV files written in a temporary folder, loaded, edited and played (the
// player's callback driven by the test, as a device would), with the
// application's commands going through a real command manager.

#include "app/AppCommands.h"
#include "app/AppGlobals.h"
#include "editor/WaveCutListPlayerPaneImpl.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "edit/WaveCutListReaderImpl.h"
#include "formats/AppAudioFormats.h"
#include "library/WavFixtures.h"
#include "playback/WaveCutListPlayerImpl.h"

#include "support/RealInput.h"
#include "support/ScriptedUIBehaviour.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::ScriptedUIBehaviour;
using wavebay::test::TemporaryFolder;
namespace RealInput = wavebay::test::RealInput;

namespace
{
    // Every file the tests write uses this rate, so one frame lasts 1/48000 s; tests use that as
    // their tolerance and turn seconds into frames with it (0.25 s is 12000 frames).
    constexpr double rate = 48000.0;

    /** Writes a 24-bit 48 kHz WAV file whose samples come from the function. */
    void writeWav (const juce::File& file, int numChannels, int frames, const std::function<float (int, int)>& sample)
    {
        // Passes the test library's writer a fixed 24-bit depth and this file's rate; only the
        // channel count, the length and the samples vary between calls.
        wavebay::test::writeWav (file, { numChannels, 24, false, rate, frames, {} }, sample);
    }

    // Amplitude 0.25, and a phase step of 0.05 rad per frame times the channel number plus one, so
    // channel 0 and channel 1 hold different tones (about 382 Hz and 764 Hz at 48 kHz).
    float tone (int channel, int frame)
    {
        return 0.25f * std::sin ((float) frame * 0.05f * (float) (channel + 1));
    }

    /** The application's commands, answered by the pane alone. */
    struct PaneCommandTarget final : public juce::ApplicationCommandTarget
    {
        // Holds a reference only, so the pane has to outlive this target; TearDown resets the
        // target before the pane.
        explicit PaneCommandTarget (WaveCutListPlayerPane& p) : pane (p) {}

        // No next target: a command the pane does not claim goes nowhere else.
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        // Every application command is claimed here, so the command manager sends all of them, key
        // presses included, to this target.
        void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.addArray (AppCommands::getAllCommandIds()); }

        // The shared name, category and keys are filled in first, then the pane sets its own flags
        // on top; the other order would let the generic info overwrite the pane's enabled and
        // ticked state.
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            AppCommands::getAppCommandInfo (id, info);
            pane.getCommandInfo (id, info);
        }

        // Whatever the pane returns is returned to the command manager as is.
        bool perform (const InvocationInfo& info) override { return pane.perform (info); }

        WaveCutListPlayerPane& pane;
    };

    // Builds the real globals, document, player and pane over files in a temporary folder, shows
    // them in a window, and takes them down again in reverse order.
    struct PlayerPane : public testing::Test
    {
        void SetUp() override
        {
            // Tests that need a window are skipped where no display is available.
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            // The settings file lives inside the fixture's temporary folder.
            globals = std::make_unique<AppGlobals> (folder.getChildFile ("settings.xml"));
            // The formats are registered before any document exists, so that every load can open
            // the WAV files the tests write.
            registerAppAudioFormats (globals->formatManager);
            // Created in dependency order: the document needs the scripted UI, the player needs
            // the document, and the pane needs all three.
            document = std::make_unique<WaveCutListDocumentImpl> (globals->services, ui);
            player = std::make_unique<WaveCutListPlayerImpl> (globals->services, globals->audioDeviceManager, *document);
            pane = std::make_unique<WaveCutListPlayerPaneImpl> (*globals, *document, *player);
            target = std::make_unique<PaneCommandTarget> (*pane);
            // Registering the commands and making the pane's target the first one lets key presses
            // that go through the command manager reach the pane.
            globals->commandManager.registerAllCommandsForTarget (target.get());
            globals->commandManager.setFirstCommandTarget (target.get());

            // The pane above another pane that takes the keyboard focus, as the
            // file list does in the program's window.
            holder.setSize (1200, 440);
            // The pane takes the top 400 pixels and the text editor the 40 below it, which fills
            // the 1200 by 440 holder.
            pane->setBounds (0, 0, 1200, 400);
            // The text editor is what takes the focus away from the pane in the focus test.
            elsewhere.setBounds (0, 400, 1200, 40);
            holder.addAndMakeVisible (*pane);
            holder.addAndMakeVisible (elsewhere);

            // A window with no title bar buttons, added to the desktop at once.
            window = std::make_unique<juce::DocumentWindow> ("Player", juce::Colours::black, 0, true);
            window->setUsingNativeTitleBar (true);
            // The holder stays owned by the fixture, and the window is sized to fit it.
            window->setContentNonOwned (&holder, true);
            window->setTopLeftPosition (40, 40);
            // Without this listener, real key presses in the window would never become commands.
            window->addKeyListener (globals->commandManager.getKeyMappings());
            window->setVisible (true);
            window->toFront (true);
            // Lets the window appear and come to the front before a test starts.
            pumpFor (100);
        }

        void TearDown() override
        {
            // A chooser or question left open by a failed test is closed first, so that its
            // callback does not hang the teardown.
            if (ui.isChoosing() || ! ui.openQuestionTitle().isEmpty())
                ui.dismissAll();

            // Lets any edit still running end, waiting up to 10 s, before the document and the
            // objects that use it are destroyed.
            if (document != nullptr)
                pumpUntil ([this] { return ! document->isEditPending(); }, 10000);

            // The command manager belongs to the globals, which live longest, so it must stop
            // pointing at the target before the target is destroyed.
            if (globals != nullptr)
                globals->commandManager.setFirstCommandTarget (nullptr);

            // Destroyed in reverse order of creation: the window that shows the pane goes first,
            // then the target that refers to the pane, then the pane's links in the holder, and
            // only then the pane, the player, the document and the globals.
            window.reset();
            target.reset();
            holder.removeAllChildren();
            pane.reset();
            player.reset();
            document.reset();
            globals.reset();
        }

        /** Loads the files (discarding changes when asked) and waits for the pane to show them. */
        void load (const juce::Array<juce::File>& files)
        {
            // The result is shared, so the callback and the test can both reach it; it stays empty
            // until the callback runs.
            auto outcome = std::make_shared<std::optional<bool>>();
            // The load runs asynchronously; its result arrives only through the callback.
            document->loadAudioFilesAsync (files, [outcome] (bool ok) { *outcome = ok; });

            // With unsaved changes, starting a load asks whether to discard them; the scripted UI
            // answers that question here, after the load has asked it.
            if (document->hasChangedSinceSaved())
            {
                ASSERT_TRUE (ui.press ("File has been changed", "Discard changes"));
            }

            // The callback is run from the message loop, so the loop is pumped until it has
            // answered.
            ASSERT_TRUE (pumpUntil ([&] { return outcome->has_value(); }));
            ASSERT_TRUE (outcome->value());
            // Gives the pane time to show the new recording.
            pumpFor (50);
        }

        // Writes the channel-dependent tone under the given name in the temporary folder.
        juce::File take (const juce::String& name, int channels, int frames)
        {
            const auto file = folder.getChildFile (name);
            writeWav (file, channels, frames, tone);
            return file;
        }

        // Builds the info the same way the command target does, checks that the pane claims the
        // command, and reports whether the pane left it enabled.
        bool isEnabled (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            AppCommands::getAppCommandInfo (id, info);
            EXPECT_TRUE (pane->getCommandInfo (id, info)) << id;
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        // Only the pane's own flags are asked for here; the generic info sets no tick.
        bool isTicked (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            pane->getCommandInfo (id, info);
            return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
        }

        // Calls the pane directly, passing by the command manager.
        bool perform (juce::CommandID id)
        {
            juce::ApplicationCommandTarget::InvocationInfo info (id);
            return pane->perform (info);
        }

        /** Runs a command and waits until the edit it started has ended. */
        void edit (juce::CommandID id)
        {
            // A disabled command fails the test here, before it is performed.
            ASSERT_TRUE (isEnabled (id)) << id;
            ASSERT_TRUE (perform (id));
            // Edits end asynchronously; this waits for the end, then pumps a little more so the
            // pane can show the new selection.
            ASSERT_TRUE (pumpUntil ([this] { return ! document->isEditPending(); }));
            pumpFor (20);
        }

        void select (double start, double end)
        {
            // Six decimals keep a frame's precision (about 0.00002 s). The notification is
            // synchronous, so the selection is in place on return. The start is set before the
            // end, so the end is always checked against the new start.
            pane->getSelectionStartField().setText (juce::String (start, 6), juce::sendNotificationSync);
            pane->getSelectionEndField().setText (juce::String (end, 6), juce::sendNotificationSync);
        }

        // In seconds, as the plot holds it.
        juce::Range<double> selection() { return pane->getView().getPlot().getSelection(); }

        /** Plays blocks through the player's callback, as a device would. */
        void play (int blocks, int blockSize = 480)
        {
            // A stereo output block; 480 frames is 10 ms at 48 kHz.
            juce::AudioBuffer<float> block (2, blockSize);

            for (int b = 0; b < blocks; ++b)
            {
                // Each block waits, for up to 10 s, until the player's source is ready, so that no
                // block is rendered while the source is still loading.
                ASSERT_TRUE (player->getSource().waitUntilReady (10000));
                // Called as an output-only device would call it: no input channels, two output
                // channels.
                player->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(), 2, blockSize, {});
            }
        }

        // Declared first, so it is destroyed last and the files outlive everything that reads
        // them.
        TemporaryFolder folder;
        // Declared before the document, which refers to it, so it is destroyed after the document.
        ScriptedUIBehaviour ui;
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<WaveCutListDocumentImpl> document;
        std::unique_ptr<WaveCutListPlayerImpl> player;
        std::unique_ptr<WaveCutListPlayerPaneImpl> pane;
        std::unique_ptr<PaneCommandTarget> target;
        juce::Component holder;
        juce::TextEditor elsewhere;
        std::unique_ptr<juce::DocumentWindow> window;
    };
}

//==============================================================================
TEST (ParseTimeText, readsWhatUsersType)
{
    // Seconds the parser is expected to return for each typed text.
    struct Case { const char* text; double seconds; };

    // The values show the rules: fields are hours, minutes and seconds from the right ("1:2:3" is
    // 3600 + 120 + 3 = 3723); a fourth field adds nothing; a field stops at its first non-digit
    // ("5x:10" is 5 × 60 + 10 = 310); a negative field counts as zero ("-1:30" is 30); and
    // anything unreadable gives zero.
    const Case cases[] = {
        { ":30", 30.0 },  { "1:05.5", 65.5 },   { "1:2:3", 3723.0 },   { "-5", 0.0 },     { "abc", 0.0 },
        { "", 0.0 },      { "  12.25  ", 12.25 }, { ".5", 0.5 },       { "2:", 120.0 },   { "1:2:3:4", 3723.0 },
        { "1:-30", 60.0 }, { "-1:30", 30.0 },    { "01:00:00.000", 3600.0 }, { "5x:10", 310.0 }, { "::", 0.0 },
    };

    // The text is printed with each failure, so the failing case is named.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (parseTimeText (c.text), c.seconds) << '"' << c.text << '"';
}

// Overflowing, infinite, not-a-number and underflowing inputs all have to come back finite and
// within 0 to maximumTypedSeconds.
TEST (ParseTimeText, neverGivesAnInfiniteOrHugeTime)
{
    // What would overflow a double or a frame count is held at the largest time.
    for (const char* text : { "1e300", "1e400", "9999999999999999999999999999999999999999", "1:1e308", "99999999999999999999:0:0",
                              "inf", "nan", "-1e400", "1e-400" })
    {
        const auto seconds = parseTimeText (text);
        EXPECT_TRUE (std::isfinite (seconds)) << text;
        EXPECT_GE (seconds, 0.0) << text;
        EXPECT_LE (seconds, maximumTypedSeconds) << text;
        // 9.0e18 is just under the largest 64-bit integer (about 9.22e18), and 768000 is the
        // highest rate the check allows for.
        EXPECT_LT (seconds * 768000.0, 9.0e18) << text << ": frames at the highest rate must fit";
    }
}

//==============================================================================
TEST_F (PlayerPane, withNothingLoadedOnlyLoopSelectModesAndMixerAreAvailable)
{
    using namespace AppCommands;

    // Commands that need a loaded recording are all off.
    for (const auto id : { cut, copy, paste, deleteSelection, save, saveAs, undo, redo, pick, mute, timePreservedTrim,
                           normalize, zoomOutHorizontally, zoomInHorizontally, zoomOutVertically, zoomInVertically,
                           AppCommands::rewind, goToEnd, playStop })
        EXPECT_FALSE (isEnabled (id)) << id;

    // These commands need no recording.
    for (const auto id : { loop, selectModeInactive, selectModeClickToLoad, selectModeClickToPlay, mixer })
        EXPECT_TRUE (isEnabled (id)) << id;

    // Commands of other panes are not the pane's.
    juce::ApplicationCommandInfo info (AppCommands::rename);
    // A false return tells the command target that the pane does not answer this command.
    EXPECT_FALSE (pane->getCommandInfo (AppCommands::rename, info));

    // With nothing loaded, neither zoom handle can be dragged.
    EXPECT_FALSE (pane->getZoomHandle (0).isEnabled());
    EXPECT_FALSE (pane->getZoomHandle (1).isEnabled());
    EXPECT_TRUE (pane->getTitleLabel().getText().isEmpty());

    // Performed anyway (a key routed here), they change nothing.
    for (const auto id : { cut, deleteSelection, normalize, playStop, save })
        EXPECT_TRUE (perform (id));

    // Any effect would be asynchronous, so the loop is pumped before checking that no edit, no
    // playback and no message followed.
    pumpFor (50);
    EXPECT_FALSE (document->isEditPending());
    EXPECT_FALSE (player->isPlaying());
    EXPECT_TRUE (ui.shown.empty());
}

TEST_F (PlayerPane, aLoadedSetIsTitledByItsPrefixAndMarkedOnceEdited)
{
    // Four one-second mono files whose names differ only in the number after "TR".
    load ({ take ("take_TR1.wav", 1, 48000), take ("take_TR2.wav", 1, 48000), take ("take_TR3.wav", 1, 48000),
            take ("take_TR4.wav", 1, 48000) });

    // The set is titled by the common name with the numbers dropped: "take_TR1.wav" to
    // "take_TR4.wav" gives "take_TR.wav".
    EXPECT_EQ (pane->getTitleLabel().getText(), "take_TR.wav");
    // The tooltip gives each file's full path, one per line, in load order.
    EXPECT_EQ (pane->getTitleLabel().getTooltip(),
               folder.getChildFile ("take_TR1.wav").getFullPathName() + "\n" + folder.getChildFile ("take_TR2.wav").getFullPathName() + "\n"
             + folder.getChildFile ("take_TR3.wav").getFullPathName() + "\n" + folder.getChildFile ("take_TR4.wav").getFullPathName());

    // A set of files is shown halfway between the plain text colour and green; a single file keeps
    // the plain colour.
    const auto plain = pane->getLookAndFeel().findColour (juce::Label::textColourId);
    EXPECT_EQ (pane->getTitleLabel().findColour (juce::Label::textColourId), plain.interpolatedWith (juce::Colours::green, 0.5f));

    // Four lanes, four labels; vertical zoom by dragging is on.
    EXPECT_EQ (pane->getChannelHeaderPane().getContent().getLabels().size(), 4);
    // Only the first handle is checked here.
    EXPECT_TRUE (pane->getZoomHandle (0).isEnabled());

    // Right after the load: Save off, Save as on; the first edit turns Save on and adds "*".
    EXPECT_FALSE (isEnabled (AppCommands::save));
    EXPECT_TRUE (isEnabled (AppCommands::saveAs));

    // Mutes 12000 frames, which marks the document as changed.
    select (0.25, 0.5);
    edit (AppCommands::mute);

    EXPECT_EQ (pane->getTitleLabel().getText(), "take_TR.wav*");
    EXPECT_TRUE (isEnabled (AppCommands::save));

    // One file: its own name.
    load ({ take ("scene 4.wav", 2, 4800) });
    EXPECT_EQ (pane->getTitleLabel().getText(), "scene 4.wav");
    EXPECT_EQ (pane->getTitleLabel().findColour (juce::Label::textColourId), plain);
    EXPECT_EQ (pane->getChannelHeaderPane().getContent().getLabels().size(), 2);
}

TEST_F (PlayerPane, theSelectionAfterEachKindOfEdit)
{
    // One second of stereo: 48000 frames.
    load ({ take ("take.wav", 2, 48000) });
    // One frame, the tolerance for every time compared below.
    const auto frame = 1.0 / rate;

    // Delete: empty at the cut point, the recording shorter by the selection.
    select (0.25, 0.5);
    // 0.25 to 0.5 s is 12000 frames, so 48000 becomes 36000.
    edit (AppCommands::deleteSelection);
    EXPECT_EQ (document->getTotalLength(), 36000);
    EXPECT_NEAR (selection().getStart(), 0.25, frame);
    EXPECT_TRUE (selection().isEmpty());
    // The fields show times as hours, minutes, seconds and milliseconds.
    EXPECT_EQ (pane->getSelectionStartField().getText(), "00:00:00.250");
    EXPECT_EQ (pane->getSelectionEndField().getText(), "00:00:00.250");

    // Copy, then paste at the cursor: the pasted audio is selected.
    select (0.0, 0.1);
    // Copies 4800 frames (0.1 s).
    edit (AppCommands::copy);
    pane->getCursorField().setText ("0.5", juce::sendNotificationSync);
    // Typing 0.5 puts the cursor at 0.5 × 48000 = 24000 frames.
    EXPECT_EQ (pane->getCursorPosition(), 24000);
    // 36000 + 4800 = 40800 frames after the paste.
    edit (AppCommands::paste);
    EXPECT_EQ (document->getTotalLength(), 40800);
    EXPECT_NEAR (selection().getStart(), 0.5, frame);
    EXPECT_NEAR (selection().getEnd(), 0.6, frame);

    // Mute, fades: the processed range stays selected.
    select (0.1, 0.2);
    edit (AppCommands::mute);
    EXPECT_NEAR (selection().getStart(), 0.1, frame);
    EXPECT_NEAR (selection().getEnd(), 0.2, frame);

    // Pick, undo, redo: empty at the old selection's start.
    select (0.3, 0.4);
    // Pick keeps only 0.3 to 0.4 s, so the recording becomes 4800 frames (0.1 s); the old start
    // 0.3 lies beyond that and is held at 0.1, the new end.
    edit (AppCommands::pick);
    EXPECT_EQ (document->getTotalLength(), 4800);
    EXPECT_NEAR (selection().getStart(), 0.1, frame) << "the old start, held inside the shorter recording";
    EXPECT_TRUE (selection().isEmpty());

    // A selection is set before the undo so the test can see where the undo leaves it: empty, at
    // this start.
    select (0.02, 0.05);
    edit (AppCommands::undo);
    EXPECT_EQ (document->getTotalLength(), 40800);
    EXPECT_NEAR (selection().getStart(), 0.02, frame);
    EXPECT_TRUE (selection().isEmpty());

    // The redo repeats the pick, back to 4800 frames.
    edit (AppCommands::redo);
    EXPECT_EQ (document->getTotalLength(), 4800);
    EXPECT_TRUE (selection().isEmpty());
}

TEST_F (PlayerPane, timeFieldsTakeWhatIsTypedAndShowItCanonically)
{
    // 100 s, so typed times beyond 100 are held at the end.
    load ({ take ("take.wav", 1, (int) rate * 100) });   // 100 s

    struct Case { const char* typed; double seconds; const char* shown; };

    // "1:2:3" is 3723 s and "1e300" is huge; both are held at the 100 s end and shown as
    // 00:01:40.000.
    const Case cases[] = {
        { ":30", 30.0, "00:00:30.000" },      { "1:05.5", 65.5, "00:01:05.500" }, { "-5", 0.0, "00:00:00.000" },
        { "abc", 0.0, "00:00:00.000" },       { "1:2:3", 100.0, "00:01:40.000" },   // beyond the end: the end
        { "1e300", 100.0, "00:01:40.000" },   { "99999999999999999999999999999999999999999", 100.0, "00:01:40.000" },
    };

    for (const auto& c : cases)
    {
        // The cursor field moves the player, the field's text and the plot cursor together; all
        // three are checked.
        pane->getCursorField().setText (c.typed, juce::sendNotificationSync);
        EXPECT_TRUE (std::isfinite (player->getPosition())) << c.typed;
        EXPECT_DOUBLE_EQ (player->getPosition(), c.seconds) << c.typed;
        EXPECT_EQ (pane->getCursorField().getText(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ (pane->getView().getPlot().getCursor(), c.seconds) << c.typed;
    }

    // An end before the start: an empty selection at the start.
    pane->getSelectionStartField().setText ("20", juce::sendNotificationSync);
    pane->getSelectionEndField().setText ("10", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (selection().getStart(), 20.0);
    EXPECT_TRUE (selection().isEmpty());
    EXPECT_EQ (pane->getSelectionEndField().getText(), "00:00:20.000");

    // Beyond the end: held at the end; the range commands follow the selection.
    select (90.0, 1.0e300);
    EXPECT_DOUBLE_EQ (selection().getEnd(), 100.0);
    EXPECT_EQ (pane->getSelectedRange().end, (juce::int64) rate * 100);
    EXPECT_TRUE (isEnabled (AppCommands::cut));

    // An empty selection turns the range commands off.
    select (0.0, 0.0);
    EXPECT_FALSE (isEnabled (AppCommands::cut));
}

TEST_F (PlayerPane, anEditCommandWhileAnEditRunsStartsNoSecondOne)
{
    // Two seconds of stereo: 96000 frames.
    load ({ take ("take.wav", 2, 96000) });
    // Half a second, 24000 frames, to delete once.
    select (0.5, 1.0);

    // The first edit copies the recording to temporary files before it runs.
    ASSERT_TRUE (isEnabled (AppCommands::deleteSelection));
    ASSERT_TRUE (perform (AppCommands::deleteSelection));
    // The edit is still pending right after the perform call returns, which is what lets the
    // commands below be tried during it.
    ASSERT_TRUE (document->isEditPending());

    // While an edit is pending, every edit and save command is off.
    for (const auto id : { AppCommands::cut, AppCommands::deleteSelection, AppCommands::mute, AppCommands::undo,
                           AppCommands::normalize, AppCommands::save, AppCommands::saveAs })
        EXPECT_FALSE (isEnabled (id)) << id;

    // Invoked anyway (a key pressed twice): nothing more is done.
    perform (AppCommands::deleteSelection);
    perform (AppCommands::cut);

    // After this, 96000 − 24000 = 72000 frames shows that only one deletion ran.
    ASSERT_TRUE (pumpUntil ([this] { return ! document->isEditPending(); }));
    pumpFor (50);
    EXPECT_EQ (document->getTotalLength(), 72000) << "exactly one deletion";
    // A second edit would have added a second copy job message.
    EXPECT_EQ (ui.jobMessages.size(), 1u) << "one copy job";
    EXPECT_TRUE (isEnabled (AppCommands::undo));
}

TEST_F (PlayerPane, aPressInTheWaveformTakesTheKeyboardFocusAndDeleteActsOnTheSelection)
{
    // The real mouse and keyboard events are sent through the X server's XTEST extension.
    ASSERT_TRUE (RealInput::isAvailable()) << "the X server has no XTEST extension";
    load ({ take ("take.wav", 2, 48000) });

    // Something else (the file list, in the program) has the focus: the edit toolbar is off.
    ASSERT_TRUE (RealInput::click (elsewhere));
    ASSERT_TRUE (pumpUntil ([&] { return elsewhere.hasKeyboardFocus (false); }));
    EXPECT_FALSE (pane->getToolbar (1).isEnabled());

    // A drag across the plot selects and gives the focus to the view.
    auto& plot = pane->getView().getPlot();
    // The drag runs along y = 40 in plot coordinates, from 0.25 s to 0.5 s, turned into screen
    // points for the real mouse.
    const auto from = plot.localPointToGlobal (juce::Point<int> (plot.timeToX (0.25), 40));
    const auto to = plot.localPointToGlobal (juce::Point<int> (plot.timeToX (0.5), 40));
    ASSERT_TRUE (RealInput::dragFromTo (from, to));
    // The true argument also counts focus held by one of the view's children.
    ASSERT_TRUE (pumpUntil ([&] { return pane->getView().hasKeyboardFocus (true); }));
    EXPECT_TRUE (pane->getToolbar (1).isEnabled());
    EXPECT_GT (selection().getLength(), 0.2);

    // Read before the key, because the deletion changes the selection.
    const auto selected = pane->getSelectedRange();
    ASSERT_TRUE (RealInput::pressKey (0xffff));   // XK_Delete
    // The key press is asynchronous, so this waits both for the shorter length and for the edit to
    // end.
    ASSERT_TRUE (pumpUntil ([&] { return document->getTotalLength() < 48000 && ! document->isEditPending(); }));
    // The recording loses exactly the frames that were selected.
    EXPECT_EQ (document->getTotalLength(), 48000 - selected.getLength());
    // A character in the text editor would mean the key had gone to it as well.
    EXPECT_TRUE (elsewhere.isEmpty()) << "the key went to the waveform only";
}

TEST_F (PlayerPane, normalizeWithNoSelectionTakesTheWholeRecording)
{
    // A quiet tone: the loudest sample becomes the dialog's level.
    const auto file = folder.getChildFile ("quiet.wav");
    // Amplitude 0.1 with a step of 0.01 rad per frame: the sine reaches its peak of 0.1 near frame
    // 157, well inside the 4800 frames.
    writeWav (file, 1, 4800, [] (int, int i) { return 0.1f * std::sin ((float) i * 0.01f); });
    load ({ file });
    // An empty selection, so normalize falls back to the whole recording.
    select (0.0, 0.0);

    ASSERT_TRUE (isEnabled (AppCommands::normalize));
    // Performing the command widens the selection to the whole recording before the dialog is
    // answered.
    ASSERT_TRUE (perform (AppCommands::normalize));
    EXPECT_DOUBLE_EQ (selection().getStart(), 0.0);
    EXPECT_DOUBLE_EQ (selection().getEnd(), 0.1);

    // Answers the dialog with its default level.
    ASSERT_TRUE (wavebay::test::pressDialogButton ("Normalize", "Normalize"));
    ASSERT_TRUE (pumpUntil ([this] { return document->hasChangedSinceSaved() && ! document->isEditPending(); }));
    EXPECT_DOUBLE_EQ (selection().getStart(), 0.0);
    EXPECT_DOUBLE_EQ (selection().getEnd(), 0.1);

    // The whole recording's peak is now -3 dB, the dialog's first level.
    WaveCutListReaderImpl reader;
    reader.setCutList (document->getCutList());
    juce::AudioBuffer<float> samples (1, 4800);
    ASSERT_TRUE (reader.read (samples.getArrayOfWritePointers(), 1, 4800));
    // -3 dB is 10^(-3/20) = 10^-0.15, about 0.708.
    EXPECT_NEAR (samples.getMagnitude (0, 0, 4800), std::pow (10.0f, -0.15f), 1.0e-3f);
    // Frame 100 was 0.1 × sin(1.0); with the gain 0.708 / 0.1 ≈ 7.08, it is scaled by the same
    // factor as the peak.
    EXPECT_NEAR (std::abs (samples.getSample (0, 100)) / (0.1f * std::sin (1.0f)) , std::pow (10.0f, -0.15f) / 0.1f, 0.05f)
        << "scaled throughout, not only at the peak";
    EXPECT_TRUE (ui.shown.empty());
}

TEST_F (PlayerPane, normalizingSilenceIsTheDocumentsMessage)
{
    const auto file = folder.getChildFile ("silence.wav");
    writeWav (file, 1, 4800, [] (int, int) { return 0.0f; });
    load ({ file });
    // Only silence is selected, so there is no peak to scale to.
    select (0.0, 0.05);

    ASSERT_TRUE (perform (AppCommands::normalize));
    ASSERT_TRUE (wavebay::test::pressDialogButton ("Normalize", "Normalize"));
    // Waits until the document's message has been shown and the edit has ended.
    ASSERT_TRUE (pumpUntil ([this] { return ! ui.shown.empty() && ! document->isEditPending(); }));
    // A failed normalize leaves the document unchanged.
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_TRUE (juce::String (ui.shown.front()).startsWith ("ERROR")) << ui.shown.front();
}

TEST_F (PlayerPane, mixerTwiceBringsOneWindowToTheFront)
{
    load ({ take ("take.wav", 2, 4800) });

    // The first call opens the mixer window and ticks the command.
    ASSERT_TRUE (perform (AppCommands::mixer));
    pumpFor (100);
    auto* first = pane->getMixerWindow();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (isTicked (AppCommands::mixer));

    // The main window is brought to the front so that the mixer is behind it before the second
    // call.
    window->toFront (true);
    pumpFor (100);
    ASSERT_TRUE (perform (AppCommands::mixer));
    pumpFor (100);
    // The second call reuses the same window rather than opening another.
    EXPECT_EQ (pane->getMixerWindow(), first);

    int mixers = 0;

    // Counts top-level windows by name, so that a second mixer would show up here.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (juce::Desktop::getInstance().getComponent (i)->getName() == "Mixer")
            ++mixers;

    EXPECT_EQ (mixers, 1);

    // The pane takes its window with it.
    pane.reset();
    pumpFor (50);

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_NE (juce::Desktop::getInstance().getComponent (i)->getName(), "Mixer");
}

TEST_F (PlayerPane, theViewFollowsThePlayingCursorAPageAtATime)
{
    // A minute of mono: 2,880,000 frames.
    load ({ take ("long.wav", 1, (int) rate * 60) });   // a minute
    // Prepares the player for 48 kHz, 480-frame blocks and two outputs, matching the blocks that
    // play() sends.
    player->prepareForOutput (rate, 480, 2);

    // Zoomed in so that a few seconds fill the view.
    auto& view = pane->getView();
    // Zoomed in 16 times from time 0, without animation.
    view.setHorizontalZoom (16.0, 0.0, false);
    pumpFor (20);
    const auto visibleSeconds = view.getVisibleTimeRange().getLength();
    ASSERT_LT (visibleSeconds, 10.0);

    ASSERT_TRUE (perform (AppCommands::playStop));
    ASSERT_TRUE (player->isPlaying());
    EXPECT_EQ (view.getViewPositionX(), 0);

    // Played until the cursor is in the last eighth: the next tick turns the page.
    const auto blocksPerSecond = (int) rate / 480;
    // Playing 90 % of the visible time puts the cursor past seven eighths (87.5 %) of the view.
    play ((int) (visibleSeconds * 0.9 * blocksPerSecond));
    // Page turns happen on the pane's timer, so the message loop has to run.
    pumpFor (250);

    auto& plot = view.getPlot();
    const auto cursorX = plot.timeToX (player->getPosition());
    EXPECT_GT (view.getViewPositionX(), 0);
    // The tolerance is four blocks' worth of pixels, the plot's width over its 60 s times 1920
    // frames, plus 2 pixels, since the cursor keeps moving while it is checked.
    EXPECT_NEAR (view.getViewPositionX(), cursorX - 8, plot.getWidth() / (60.0 * rate) * 480 * 4 + 2)
        << "the cursor 8 pixels from the left edge";

    // Stopped, and the cursor put far ahead: the view scrolls only as far as needed.
    ASSERT_TRUE (perform (AppCommands::playStop));
    pumpFor (50);
    pane->getCursorField().setText ("50", juce::sendNotificationSync);
    const auto x50 = plot.timeToX (50.0);
    // After the jump the cursor lies inside the visible range.
    EXPECT_LE (view.getViewPositionX(), x50);
    EXPECT_GE (view.getViewPositionX() + view.getVisibleWidth(), x50);
    // Right edge − 16 ≈ x − 8 means the cursor sits 8 pixels inside the right edge: the view
    // scrolled only just far enough.
    EXPECT_NEAR (view.getViewPositionX() + view.getVisibleWidth() - 16, x50 - 8, 2) << "the cursor at the right edge";
}

TEST_F (PlayerPane, aFileThatCannotBeOpenedIsSaidSoAndLosesNothing)
{
    const auto good = take ("good.wav", 2, 4800);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    // An unreadable file gives an empty block.
    const auto bytesOf = [] (const juce::File& file) { juce::MemoryBlock bytes; file.loadFileAsData (bytes); return bytes; };

    // The first 30 bytes of a valid file: a header with no samples behind it.
    const juce::MemoryBlock header (goodBytes.getData(), 30);

    struct Case { const char* name; juce::MemoryBlock bytes; bool exists; };
    // The last case writes no file at all, so opening a missing file is tested too.
    const Case cases[] = {
        { "garbage.wav", wavebay::test::patternBytes (4096, 7), true },
        { "empty.wav", {}, true },
        { "text.wav", juce::MemoryBlock ("these are not samples", 21), true },
        { "header only.wav", header, true },
        { "gone.wav", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a good recording, since a failed open unloads it.
        load ({ good });
        ASSERT_TRUE (document->isAudioLoaded());

        const auto file = folder.getChildFile (c.name);

        // Only existing cases are written; a missing file stays absent.
        if (c.exists)
        {
            ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }

        // As a double click in the list sends it.
        player->selectAudioFiles ({ file }, true);
        // Waits up to 10 s for the error box.
        ASSERT_TRUE (pumpUntil ([] { return wavebay::test::openAlertTitle() == "ERROR"; }, 10000));

        auto* alert = wavebay::test::findModal<juce::AlertWindow>();
        ASSERT_NE (alert, nullptr);
        // The box's text, as it gives it to screen readers: its title, then its message.
        EXPECT_TRUE (alert->getDescription().contains (c.name)) << alert->getDescription();
        ASSERT_TRUE (wavebay::test::pressAlertButton ("ERROR", "OK"));

        // The failure leaves nothing loaded, nothing playing and playback off, and leaves the
        // earlier file's bytes unchanged.
        EXPECT_FALSE (document->isAudioLoaded());
        EXPECT_FALSE (player->isPlaying());
        EXPECT_TRUE (pane->getTitleLabel().getText().isEmpty());
        EXPECT_FALSE (isEnabled (AppCommands::playStop));
        EXPECT_EQ (bytesOf (good), goodBytes) << "the recording loaded before is untouched";
    }

    // Given up at the unsaved-changes question: no message, the edit kept.
    load ({ good });
    select (0.01, 0.02);
    edit (AppCommands::mute);
    player->selectAudioFiles ({ folder.getChildFile ("garbage.wav") }, true);
    ASSERT_TRUE (ui.press ("File has been changed", "Cancel"));
    pumpFor (200);
    // No error box appears and the edit stays, with the title still marked "*".
    EXPECT_TRUE (wavebay::test::openAlertTitle().isEmpty());
    EXPECT_TRUE (document->hasChangedSinceSaved());
    EXPECT_EQ (pane->getTitleLabel().getText(), "good.wav*");
}

// The status row's words are given the width the look and feel draws them in
// (point-sized, larger than the labels' own fonts), so none is cut short.
TEST_F (PlayerPane, statusRowLabelsAreWideEnoughForTheirWords)
{
    // The application's look and feel chooses the fonts that are measured below.
    pane->setLookAndFeel (&globals->lookAndFeel);
    // Setting the size lays out the status row.
    pane->setSize (1280, 300);

    for (const auto* word : { "cursor", "selection" })
    {
        // The labels are found by the words they show.
        auto* label = wavebay::test::findChild<juce::Label> (*pane, [word] (juce::Label& l) { return l.getText() == word; });
        ASSERT_NE (label, nullptr) << word;

        // Measured in the font the look and feel draws the label with, not in the label's own
        // font.
        const auto drawn = globals->lookAndFeel.getLabelFont (*label).getStringWidthFloat (word);
        // The width left inside the label's borders must hold the word.
        EXPECT_LE (drawn, (float) (label->getWidth() - label->getBorderSize().getLeftAndRight())) << word;
    }

    // Puts the default look and feel back, so the pane stops referring to the one held by the
    // globals.
    pane->setLookAndFeel (nullptr);
}
