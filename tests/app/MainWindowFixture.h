/*
 * Builds the application's objects in start-up order around one settings file in a temporary
 * folder, and takes them down in reverse order. A test can call destroyObjects and then
 * makeObjects to restart the program, which then reads back whatever the first run stored in that
 * file.
 */
#pragma once

#include "formats/AppAudioFormats.h"
#include "library/FileListModelImpl.h"
#include "library/LibraryRepositoryImpl.h"
#include "app/MainWindowImpl.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "playback/WaveCutListPlayerImpl.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

// The application's objects as start-up makes them, around a real main window.
struct MainWindowFixture : public testing::Test
{
    void SetUp() override
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();
        makeObjects();
    }

    void TearDown() override
    {
        // When SetUp skipped before makeObjects, every pointer is still null, and destroyObjects
        // copes with that.
        destroyObjects();
    }

    /** Makes the objects, the look and feel in the given colour scheme. */
    void makeObjects (int colourScheme = 0)
    {
        globals = std::make_unique<AppGlobals> (temp.getChildFile ("settings.xml"));
        registerAppAudioFormats (globals->formatManager);
        // The default look and feel points into globals, so destroyObjects clears it before
        // globals is reset.
        juce::LookAndFeel::setDefaultLookAndFeel (&globals->lookAndFeel);
        globals->lookAndFeel.setColourScheme (colourScheme);
        repository = std::make_unique<LibraryRepositoryImpl> (*globals);
        model = std::make_unique<FileListModelImpl> (*globals);
        document = std::make_unique<WaveCutListDocumentImpl> (*globals);
        // The player takes the document, so it is made after it and reset before it.
        player = std::make_unique<WaveCutListPlayerImpl> (*globals, *document);
        window = new MainWindowImpl ("Varnix Wavebay", *globals, *repository, *model, *document, *player);
        // Lets the messages queued during construction run before the test begins.
        wavebay::test::pumpFor (100);
    }

    void destroyObjects()
    {
        // The SafePointer reads null once the window has been deleted, so this also covers a
        // window a test has already closed.
        if (window != nullptr)
            window->destroyWindow();

        player.reset();
        document.reset();
        model.reset();
        repository.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        globals.reset();
    }

    wavebay::test::TemporaryFolder temp;
    std::unique_ptr<AppGlobals> globals;
    std::unique_ptr<LibraryRepositoryImpl> repository;
    std::unique_ptr<FileListModelImpl> model;
    std::unique_ptr<WaveCutListDocumentImpl> document;
    std::unique_ptr<WaveCutListPlayerImpl> player;
    juce::Component::SafePointer<MainWindowImpl> window;
};
