// Starts the real program as a separate process under the test's X display,
// with HOME pointing at a fresh folder, and drives it as a window manager would.

#include "support/AppProcess.h"
#include "support/AppRun.h"
#include "support/RealInput.h"
#include "library/WavFixtures.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace wavebay::test;

namespace
{
    const AppRun::Program program { juce::File (WAVEBAY_APP_PATH), WAVEBAY_APP_PRELOAD };

    class ApplicationShell : public testing::Test
    {
    protected:
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            ASSERT_TRUE (program.executable.existsAsFile()) << program.executable.getFullPathName();
            home.createDirectory();
        }

        void expectCleanExit (AppRun& run)
        {
            ASSERT_TRUE (run.process.hasExited());
            EXPECT_EQ (run.process.getTermSignal(), 0) << run.outputText();
            EXPECT_EQ (run.process.getExitCode(), 0) << run.outputText();
        }

        TemporaryFolder temp;
        juce::File home = temp.getChildFile ("home");
    };
}

// A first start shows the window quickly, creates the settings folder, and quits
// through the quit flow on a close request, saving what shutdown saves.
TEST_F (ApplicationShell, FirstStartShowsTheWindowAndQuitsOnClose)
{
    AppRun run (program, home);

    // A temporary copy left by an earlier run that crashed.
    const auto privateTemp = run.tmp.getChildFile ("varnix-wavebay-" + juce::String ((int) getuid()));
    ASSERT_TRUE (privateTemp.createDirectory().wasOk());
    ::chmod (privateTemp.getFullPathName().toRawUTF8(), 0700);
    const auto leftover = privateTemp.getChildFile ("00000001.wav");
    ASSERT_TRUE (leftover.replaceWithText ("left by a crash"));

    ASSERT_TRUE (run.start());

    const auto seconds = run.waitForWindow();
    ASSERT_GE (seconds, 0.0) << run.outputText();
    std::cout << "[ figures  ] window shown after " << seconds << " s" << std::endl;
    EXPECT_FALSE (leftover.exists()) << "leftovers of an earlier run are removed at start";

    EXPECT_TRUE (settingsFolderIn (home).isDirectory());

    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();

    // One request is enough, also while the program is still busy starting:
    // no event waits unseen in Xlib's queue.
    EXPECT_EQ (run.requests, 1);
    std::cout << "[ figures  ] quit " << (juce::Time::getMillisecondCounterHiRes() - closeStart) / 1000.0
              << " s after the close request" << std::endl;
    expectCleanExit (run);

    // Shutdown ran: the thumbnail cache, the window's layout and the (empty) library were saved.
    EXPECT_TRUE (settingsFolderIn (home).getChildFile ("thumbnails.dat").existsAsFile());
    const auto settings = juce::parseXML (settingsFolderIn (home).getChildFile ("settings.xml"));
    ASSERT_NE (settings, nullptr);

    for (const auto* key : { "MainWindowState", "FolderTreePaneDepth", "AudioPlayerDrawerDepth" })
        EXPECT_NE (settings->getChildByAttribute ("name", key), nullptr) << key;

    EXPECT_EQ (settings->getChildByAttribute ("name", "FolderTreePaneDepth")->getStringAttribute ("val"), "200");
    EXPECT_EQ (settings->getChildByAttribute ("name", "AudioPlayerDrawerDepth")->getStringAttribute ("val"), "200");
    auto* library = settings->getChildByAttribute ("name", "Library");
    ASSERT_NE (library, nullptr);
    ASSERT_NE (library->getChildByName ("FolderTreeList"), nullptr);
    EXPECT_EQ (library->getChildByName ("FolderTreeList")->getNumChildElements(), 0);
}

// A second start for the same user opens no second window; another user's start does.
TEST_F (ApplicationShell, OneCopyPerUser)
{
    AppRun first (program, home);
    ASSERT_TRUE (first.start());
    ASSERT_GE (first.waitForWindow(), 0.0) << first.outputText();

    // The second copy ends by itself without ever showing a window.
    AppRun second (program, home);
    ASSERT_TRUE (second.start());
    bool secondShowedAWindow = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + AppRun::startTimeoutMs;

    while (! second.process.waitForExit (20))
    {
        secondShowedAWindow = secondShowedAWindow || ! second.windowsOfThisRun().isEmpty();
        ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), deadline) << "the second copy kept running";
    }

    EXPECT_FALSE (secondShowedAWindow);
    expectCleanExit (second);
    EXPECT_EQ (first.windowsOfThisRun().size(), 1);

    const auto otherHome = temp.getChildFile ("other user");
    otherHome.createDirectory();
    AppRun otherUser (program, otherHome);
    ASSERT_TRUE (otherUser.start());
    ASSERT_GE (otherUser.waitForWindow(), 0.0) << otherUser.outputText();
    EXPECT_EQ (first.windowsOfThisRun().size(), 1);

    ASSERT_TRUE (otherUser.closeWindowAndWait());
    ASSERT_TRUE (first.closeWindowAndWait());
    expectCleanExit (otherUser);
    expectCleanExit (first);
}

// Without a display the program says what it needs instead of crashing.
TEST_F (ApplicationShell, WithoutADisplayItExplains)
{
    AppRun run (program, home);
    ASSERT_TRUE (run.start ({ { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } }));
    ASSERT_TRUE (run.process.waitForExit (AppRun::startTimeoutMs));
    EXPECT_EQ (run.process.getTermSignal(), 0);
    EXPECT_EQ (run.process.getExitCode(), 1);
    EXPECT_TRUE (run.outputText().contains ("needs a graphical display")) << run.outputText();
    EXPECT_TRUE (run.outputText().contains ("xvfb-run")) << run.outputText();
}

// Damaged settings and thumbnail files, and a settings folder that cannot be
// created: the program starts with defaults, runs and quits cleanly.
TEST_F (ApplicationShell, StartsWithDefaultsDespiteBadFiles)
{
    struct Case
    {
        const char* description;
        std::function<void (const juce::File& home)> arrange;
        std::function<void (const juce::File& home)> check;
    };

    const auto settingsOf = [] (const juce::File& h) { return settingsFolderIn (h).getChildFile ("settings.xml"); };
    const auto thumbnailsOf = [] (const juce::File& h) { return settingsFolderIn (h).getChildFile ("thumbnails.dat"); };

    const std::vector<Case> cases {
        { "settings.xml is not XML",
          [&] (const juce::File& h) { settingsFolderIn (h).createDirectory(); settingsOf (h).replaceWithText ("\x01not xml <<<"); },
          [&] (const juce::File& h)
          {
              EXPECT_EQ (settingsFolderIn (h).getChildFile ("settings.xml.unreadable").loadFileAsString(), "\x01not xml <<<");
          } },
        { "XML-valued keys that do not parse",
          [&] (const juce::File& h)
          {
              settingsFolderIn (h).createDirectory();
              settingsOf (h).replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n"
                                              "<VALUE name=\"DeviceState\" val=\"&lt;DEVICESETUP\"/>\n"
                                              "<VALUE name=\"KeyMappingSet\" val=\"garbage\"/>\n"
                                              "<VALUE name=\"ColourScheme\" val=\"99\"/>\n</PROPERTIES>\n");
          },
          [&] (const juce::File& h) { EXPECT_TRUE (settingsOf (h).loadFileAsString().contains ("ColourScheme")); } },
        { "thumbnails.dat is damaged",
          [&] (const juce::File& h)
          {
              settingsFolderIn (h).createDirectory();
              thumbnailsOf (h).replaceWithText ("ThmC\x05\x00\x00\x00 and then nothing sensible");
          },
          [&] (const juce::File& h)
          {
              // Rewritten at shutdown as an empty, well-formed cache: magic, version and a zero count.
              EXPECT_EQ (thumbnailsOf (h).getSize(), 12);
          } },
        { "the settings folder cannot be created",
          [&] (const juce::File& h) { h.getChildFile (".config").replaceWithText ("a file where the folder should be"); },
          [&] (const juce::File& h) { EXPECT_FALSE (settingsFolderIn (h).exists()); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        home.deleteRecursively();
        home.createDirectory();
        testCase.arrange (home);

        AppRun run (program, home);
        ASSERT_TRUE (run.start());
        ASSERT_GE (run.waitForWindow(), 0.0) << run.outputText();
        ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();
        expectCleanExit (run);
        testCase.check (home);
    }
}

// With the ALSA file-capture device: the first start opens the default device and
// stores nothing (no device was chosen); a device chosen before (a saved
// "DeviceState") is opened again and stays chosen.
TEST_F (ApplicationShell, OpensTheAudioDeviceAndKeepsItsState)
{
    const auto capture = temp.getChildFile ("capture.wav");
    const auto config = writeFileCaptureAlsaConfig (temp.getChildFile ("asound.conf"), capture);
    const AppProcess::Environment alsa { { "ALSA_CONFIG_PATH", config.getFullPathName().toStdString() } };
    const auto settingsFile = settingsFolderIn (home).getChildFile ("settings.xml");

    {
        AppRun run (program, home);
        ASSERT_TRUE (run.start (alsa));
        ASSERT_GE (run.waitForWindow(), 0.0) << run.outputText();
        EXPECT_TRUE (pumpUntil ([&] { return capture.existsAsFile(); }, 10000)) << "the default device was not opened";
        ASSERT_TRUE (run.closeWindowAndWait());
        expectCleanExit (run);
        const auto settings = juce::parseXML (settingsFile);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getChildByAttribute ("name", "DeviceState"), nullptr);
    }

    capture.deleteFile();
    settingsFile.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n"
                                  "<VALUE name=\"DeviceState\"><DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"capture_file\"/></VALUE>\n"
                                  "</PROPERTIES>\n");
    {
        AppRun run (program, home);
        ASSERT_TRUE (run.start (alsa));
        ASSERT_GE (run.waitForWindow(), 0.0) << run.outputText();
        EXPECT_TRUE (pumpUntil ([&] { return capture.existsAsFile(); }, 10000)) << "the saved device was not opened";
        ASSERT_TRUE (run.closeWindowAndWait());
        expectCleanExit (run);
    }

    const auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    auto* value = settings->getChildByAttribute ("name", "DeviceState");
    ASSERT_NE (value, nullptr);
    auto* setup = value->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr) << settingsFile.loadFileAsString();
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "capture_file");
}

// With library folders in the settings, the window shows them in the tree and
// lists the first; the screenshot is kept beside the test program
// (screenshots/main-window.png).
TEST_F (ApplicationShell, ShowsTheLibraryFolderInTheTree)
{
    const auto library = temp.getChildFile (juce::CharPointer_UTF8 ("Field recordings \xe2\x80\x93 2026"));

    for (const auto* folder : { "Birds/Dawn chorus", "Birds/Wrens", "City", "Rain" })
        ASSERT_TRUE (library.getChildFile (folder).createDirectory().wasOk());

    // The library as the program stores it: an XML value of the settings file.
    // The shared corpus, when present, comes first, so that the list shows real recordings (read in place).
    juce::XmlElement settings ("PROPERTIES");
    auto* value = settings.createNewChildElement ("VALUE");
    value->setAttribute ("name", "Library");
    auto* list = value->createNewChildElement ("FolderTreeList");

    if (const auto shared = sharedFolder(); shared != juce::File())
        list->createNewChildElement ("Path")->addTextElement (shared.getChildFile ("corpus/generated").getFullPathName());

    list->createNewChildElement ("Path")->addTextElement (library.getFullPathName());
    settingsFolderIn (home).createDirectory();
    ASSERT_TRUE (settings.writeTo (settingsFolderIn (home).getChildFile ("settings.xml")));

    AppRun run (program, home);
    ASSERT_TRUE (run.start());
    ASSERT_GE (run.waitForWindow(), 0.0) << run.outputText();
    pumpFor (1500);

    const auto windows = run.windowsOfThisRun();
    ASSERT_EQ (windows.size(), 1);
    const auto shot = captureWindow (windows[0]);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1280);
    EXPECT_EQ (shot.getHeight(), 960);

    ASSERT_TRUE (saveScreenshot (shot, juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/main-window.png")));

    // The first row of the tree (below the two 32-pixel headers and the gap)
    // holds the selected library folder: highlight, icon and name.
    std::set<juce::uint32> rowColours;

    for (int y = 68; y < 88; ++y)
        for (int x = 0; x < 200; ++x)
            rowColours.insert (shot.getPixelAt (x, y).getARGB());

    EXPECT_GT (rowColours.size(), 8u) << "the first tree row looks empty";

    ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();
    expectCleanExit (run);
}

// The file list scrolled by the wheel of a real pointer in the real program:
// its rows are moved on the X server and only the rows that come in are
// painted, so after every burst of wheel steps the window must show exactly
// what painting it whole shows.
TEST_F (ApplicationShell, TheFileListScrolledByTheWheelShowsWhatAWholeRepaintShows)
{
    ASSERT_TRUE (RealInput::isAvailable()) << "the X server has no XTEST extension";

    const auto library = temp.getChildFile ("Library");

    for (int i = 0; i < 160; ++i)
        writeWav (library.getChildFile (juce::String::formatted ("take %03d.wav", i)), { 1 + i % 2, 16, false, 48000.0, 2400 + 37 * i, {} },
                  [i] (int, int frame) { return 0.5f * std::sin ((float) frame * 0.01f * (float) (1 + i % 7)); });

    juce::XmlElement settings ("PROPERTIES");
    auto* libraryValue = settings.createNewChildElement ("VALUE");
    libraryValue->setAttribute ("name", "Library");
    libraryValue->createNewChildElement ("FolderTreeList")->createNewChildElement ("Path")->addTextElement (library.getFullPathName());
    settingsFolderIn (home).createDirectory();
    ASSERT_TRUE (settings.writeTo (settingsFolderIn (home).getChildFile ("settings.xml")));

    AppRun run (program, home);
    ASSERT_TRUE (run.start());
    const auto window = run.waitForOneWindow();
    ASSERT_NE (window, 0u) << run.outputText();

    // What the window shows once two captures 300 ms apart are the same.
    const auto settled = [window]
    {
        juce::Image shot, previous;
        pumpUntil ([&]
        {
            previous = shot;
            juce::Thread::sleep (300);
            shot = captureWindow (window);
            return countDifferingPixels (shot, previous) == 0;
        }, 15000);
        return shot;
    };

    // The list's rows in the window: below the bars, right of the tree, above
    // the horizontal scroll bar. (JUCE draws that bar's thumb one pixel column
    // differently when only part of it is repainted, with or without the copying.)
    const juce::Rectangle<int> listArea (210, 360, 1050, 578);

    const auto origin = windowOriginOnScreen (window);
    ASSERT_TRUE (origin.has_value());
    ASSERT_TRUE (RealInput::clickAt (*origin + juce::Point<int> (40, 77)));
    auto before = settled();
    ASSERT_TRUE (before.isValid()) << run.outputText();
    ASSERT_EQ (before.getWidth(), 1280);

    // Wheel steps down and up, in bursts of different lengths (button 5 turns down, 4 up).
    const std::pair<int, int> bursts[] = { { 5, 1 }, { 5, 3 }, { 5, 6 }, { 4, 2 }, { 5, 9 }, { 4, 1 }, { 5, 4 } };

    for (const auto& [button, steps] : bursts)
    {
        for (int step = 0; step < steps; ++step)
        {
            ASSERT_TRUE (RealInput::clickAt (*origin + listArea.getCentre(), 1, button));
            juce::Thread::sleep (12);
        }

        const auto scrolled = settled();
        ASSERT_TRUE (scrolled.isValid());
        EXPECT_GT (countDifferingPixels (scrolled, before, listArea), 1000) << "the list did not scroll";

        ASSERT_TRUE (exposeWholeWindow (window));
        const auto repainted = settled();
        const auto stale = countDifferingPixels (scrolled, repainted, listArea);
        EXPECT_EQ (stale, 0) << "after " << steps << " steps of button " << button;

        if (stale > 0)
        {
            saveScreenshot (scrolled, juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/wheel-scrolled.png"));
            saveScreenshot (repainted, juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/wheel-repainted.png"));
        }

        before = repainted;
    }

    ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();
}
