// The colour schemes on the program's real windows: a scheme chosen while the
// windows are open must leave each of them looking exactly as if it had been
// opened in that scheme. Writes the gallery of the four schemes as it goes.

#include "app/AppCommands.h"
#include "editor/WaveCutListPlayerPane.h"

#include "library/WavFixtures.h"
#include "MainWindowFixture.h"

#include <cmath>

namespace
{
    struct Shots
    {
        juce::Image main, setup, mixer;
    };

    juce::Image snapshot (juce::Component* window)
    {
        return window == nullptr ? juce::Image() : window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    }

    /** The share of pixels that differ clearly between two images of one size. */
    double differingShare (const juce::Image& a, const juce::Image& b)
    {
        const auto differing = wavebay::test::countDifferingPixels (a, b, {}, 24);
        return a.isValid() ? (double) differing / ((double) a.getWidth() * a.getHeight()) : 1.0;
    }
}

struct ColourSchemesFixture : public MainWindowFixture
{
    void SetUp() override
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();
    }

    wavebay::test::TemporaryHome home;

    /** The main window with a four-track set in the editor and in the list,
        the setup window and the mixer, all open.
    */
    void openWindows (int scheme)
    {
        makeObjects (scheme);
        window->setBounds (20, 20, 1280, 760);

        const auto folder = temp.getChildFile ("Recordings");
        juce::Array<juce::File> set;

        for (int track = 1; track <= 4; ++track)
        {
            const auto file = folder.getChildFile ("scene 12_TR" + juce::String (track) + ".wav");
            wavebay::test::writeWav (file, { 1, 24, false, 48000.0, 48000 * 6, {} }, [track] (int, int frame)
            {
                return 0.6f * std::sin ((float) frame * 0.002f * (float) track) * std::sin ((float) frame * 0.00005f);
            });
            set.add (file);
        }

        wavebay::test::writeWav (folder.getChildFile ("room tone.wav"), { 2, 16, false, 48000.0, 48000 * 3, {} });

        // The library is kept in the settings between the openings.
        if (repository->canAddLibraryFolder (folder, nullptr))
        {
            juce::String error;
            ASSERT_TRUE (repository->addLibraryFolder (folder, &error)) << error;
        }

        model->setFolder (folder);
        ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading() && model->getNumListItems() == 2; }));

        auto loaded = std::make_shared<std::optional<bool>>();
        document->loadAudioFilesAsync (set, [loaded] (bool ok) { *loaded = ok; });
        ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return loaded->has_value(); }));
        ASSERT_TRUE (loaded->value());

        auto& commands = globals->commandManager;
        window->getMainPane().getPlayerPane().grabKeyboardFocus();
        EXPECT_TRUE (commands.invokeDirectly (AppCommands::mixer, false));
        EXPECT_TRUE (commands.invokeDirectly (AppCommands::setup, false));

        // Let the thumbnails, the waveform and the windows settle.
        wavebay::test::pumpFor (1500);
    }

    juce::Component* findWindow (const juce::String& nameStart)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName().startsWith (nameStart)
                                                    && c != window.getComponent())
                return c;

        return nullptr;
    }

    Shots shoot()
    {
        wavebay::test::pumpFor (300);
        return { snapshot (window.getComponent()), snapshot (findWindow ("Varnix Wavebay - Setup")), snapshot (findWindow ("Mixer")) };
    }
};

TEST_F (ColourSchemesFixture, EveryWindowRestylesAtOnceAsIfOpenedInTheScheme)
{
    const auto gallery = juce::File (WAVEBAY_SCREENSHOT_DIR).getChildFile ("schemes");

    // Opened in each scheme: the reference, and the gallery.
    std::vector<Shots> fresh;

    for (int scheme = 0; scheme < AppLookAndFeel::colourSchemeNames.size(); ++scheme)
    {
        openWindows (scheme);
        fresh.push_back (shoot());
        destroyObjects();

        const auto name = AppLookAndFeel::colourSchemeNames[scheme].toLowerCase();
        ASSERT_TRUE (fresh.back().main.isValid());
        ASSERT_TRUE (fresh.back().setup.isValid()) << "the setup window did not open";
        ASSERT_TRUE (fresh.back().mixer.isValid()) << "the mixer did not open";
        wavebay::test::saveScreenshot (fresh.back().main, gallery.getChildFile (name + "-main.png"));
        wavebay::test::saveScreenshot (fresh.back().setup, gallery.getChildFile (name + "-setup.png"));
        wavebay::test::saveScreenshot (fresh.back().mixer, gallery.getChildFile (name + "-mixer.png"));
    }

    // Opened in one scheme, then switched through the others.
    openWindows (0);

    for (int scheme : { 3, 1, 2, 0 })
    {
        globals->lookAndFeel.setColourScheme (scheme);
        const auto switched = shoot();
        const auto& expected = fresh[(size_t) scheme];
        const auto name = AppLookAndFeel::colourSchemeNames[scheme];

        const std::pair<const char*, std::pair<juce::Image, juce::Image>> windows[] = {
            { "main window", { switched.main, expected.main } },
            { "setup window", { switched.setup, expected.setup } },
            { "mixer", { switched.mixer, expected.mixer } },
        };

        for (const auto& [what, images] : windows)
        {
            const auto share = differingShare (images.first, images.second);
            EXPECT_LT (share, 0.002) << what << " switched to " << name << " differs from one opened in it in "
                                     << share * 100.0 << " % of its pixels";

            if (share >= 0.002)
                wavebay::test::saveScreenshot (images.first, gallery.getChildFile (juce::String ("switched-") + what + "-" + name + ".png"));
        }
    }

    destroyObjects();
}
