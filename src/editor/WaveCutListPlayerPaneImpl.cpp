/*
 * Shows one cut-list document's recording as a scrollable waveform with a ruler, channel labels,
 * toolbars and a status row, and carries out the application's edit, zoom and transport commands
 * on the document and the player. The view works in seconds, and times are turned into frames at
 * the document's sample rate before they reach the document. The document's callbacks for files,
 * cut list and metadata rebuild the view, the ruler and the selection. The player's change
 * messages and a timer move the cursor, and the master mixer channel and the volume slider keep
 * each other's gain in step. getCommandInfo and perform both check isEditAllowed, so only one edit
 * runs at a time.
 */
#include "editor/WaveCutListPlayerPaneImpl.h"

#include "app/AppCommands.h"
#include "app/TimeText.h"
#include "editor/ChannelMixerStripPane.h"
#include "editor/ChannelMixerWindowImpl.h"
#include "editor/NormalizeParamsPane.h"
#include "editor/WCLToolbarItemFactory.h"
#include "formats/MultiMonoNames.h"

#include <cmath>

namespace
{
    // resized shortens the ruler and the channel header by this much, so they stop where the
    // view's scrollbars begin.
    constexpr int scrollBarThickness = 16;
    // How often the cursor is refreshed from the player while it plays.
    constexpr int followTimerMs = 100;
    // The ruler's side margins, and the gap left between the view's edge and the cursor when the
    // view scrolls to follow it.
    constexpr int plotMargin = 8;
    constexpr double minimumDecibels = -60.0;   // the volume slider's bottom, silence, as on the mixer's faders

    /** The widest text a time field shows. */
    const char* const widestTime = "00:00:00.000";
}

//==============================================================================
WaveCutListPlayerPaneImpl::WaveCutListPlayerPaneImpl (AppGlobals& globals, WaveCutListDocument& doc, WaveCutListPlayer& wavePlayer)
    : appGlobals (globals),
      document (doc),
      player (wavePlayer),
      view (globals.waveformSummaries, globals.formatManager)
{
    setName ("Player");
    setOpaque (true);

    // The toolbars get their items in lookAndFeelChanged, because the item factory needs the look
    // and feel.
    for (auto& toolbar : toolbars)
    {
        toolbar.setStyle (juce::Toolbar::iconsOnly);
        addAndMakeVisible (toolbar);
    }

    // Both scrollbars stay shown at all times, so the plot's visible size does not jump as content
    // changes, and resized can subtract a fixed thickness.
    view.setScrollBarThickness (scrollBarThickness);
    view.getHorizontalScrollBar().setAutoHide (false);
    view.getVerticalScrollBar().setAutoHide (false);
    view.setScrollBarsShown (true, true);
    addAndMakeVisible (view);

    scalePane.getContent().setMargins (plotMargin, plotMargin);
    addAndMakeVisible (scalePane);
    addAndMakeVisible (channelHeaderPane);

    // Both handles start disabled; audioFilesChanged enables them once audio is loaded, and allows
    // vertical drags only for more than one channel.
    for (auto& handle : zoomHandles)
    {
        handle.setTooltip ("drag to zoom");
        handle.setLockToOneAxis (true);
        handle.setHorizontalEnabled (true);
        handle.setHorizontalStep (8);
        handle.setVerticalEnabled (false);
        handle.setVerticalStep (32);
        handle.setEnabled (false);
        // zoomHorizontally treats each step as a sixteenth of a doubling, so 16 steps double the
        // horizontal zoom.
        handle.onHorizontalDrag = [this] (int steps) { zoomHorizontally (steps); };
        handle.onVerticalDrag = [this] (int steps) { zoomVertically (steps); };
        addAndMakeVisible (handle);
    }

    // With the editable flag, a label edits on a single click and keeps typed text when it loses
    // focus.
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text, const juce::String& tooltip,
                                    juce::Justification justification, bool editable)
    {
        label.setText (text, juce::dontSendNotification);
        label.setTooltip (tooltip);
        label.setJustificationType (justification);

        if (editable)
            label.setEditable (true, false, false);

        addAndMakeVisible (label);
    };

    setUpLabel (titleLabel, {}, {}, juce::Justification::centredLeft, false);
    setUpLabel (cursorLabel, "cursor", {}, juce::Justification::centredRight, false);
    setUpLabel (cursorField, {}, "current cursor position", juce::Justification::centredRight, true);
    setUpLabel (selectionLabel, "selection", {}, juce::Justification::centredRight, false);
    setUpLabel (selectionStartField, {}, "start position of selected region", juce::Justification::centredRight, true);
    setUpLabel (selectionEndField, {}, "end position of selected region", juce::Justification::centredRight, true);

    // Each handler clamps the typed value and rewrites the fields without notification, so the
    // rewrite does not trigger the handler again.
    cursorField.onTextChange = [this] { cursorFieldEdited(); };
    selectionStartField.onTextChange = [this] { selectionFieldEdited(); };
    selectionEndField.onTextChange = [this] { selectionFieldEdited(); };

    volumeSlider.setTooltip ("volume");
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // An interval of 0 leaves the slider continuous between silence and 0 dB.
    volumeSlider.setRange (minimumDecibels, 0.0, 0.0);
    // The master channel's change message comes back through changeListenerCallback, which sets
    // the slider without notification, so the two do not feed each other.
    volumeSlider.onValueChange = [this]
    {
        if (masterChannel != nullptr)
            masterChannel->setGain (ChannelMixerStripPane::decibelsToGain (volumeSlider.getValue()));
    };
    addAndMakeVisible (volumeSlider);

    // The player's position is set first because updateCursor reads the cursor back from the
    // player, not from the view.
    view.onCursorMoved = [this] (double seconds)
    {
        player.setPosition (seconds);
        updateCursor (true);
    };
    view.onSelectionChanged = [this] (const juce::Range<double>&) { updateSelectionTexts(); };
    view.onContextMenu = [this] (const juce::MouseEvent&) { showContextMenu(); };
    view.onVisibleAreaChanged = [this] { alignRulerAndLabels(); };

    // A press in the waveform puts the keyboard focus there (see the class comment).
    view.getPlot().addMouseListener (this, false);

    // The player's change messages start and stop the follow timer in changeListenerCallback.
    player.addChangeListener (this);

    // With no mixer, or no master channel, masterChannel stays null and the volume slider changes
    // nothing.
    if (auto* mixer = player.getChannelMixer())
    {
        masterChannel = mixer->getMasterChannel();

        if (masterChannel != nullptr)
        {
            masterChannel->addChangeListener (this);
            // A gain restored before the pane existed.
            volumeSlider.setValue (ChannelMixerStripPane::gainToDecibels (masterChannel->getGain()), juce::dontSendNotification);
        }
    }

    // The player reports a double-clicked file it could not open; it is said here.
    player.onLoadFailed = [this] (const juce::Array<juce::File>& files)
    {
        // The message's wording depends on whether one file or several were offered together.
        juce::StringArray names;

        for (const auto& file : files)
            names.add (file.getFileName());

        appGlobals.ui.showError ((files.size() > 1 ? "These files could not be opened as one recording:\n"
                                                   : "This file could not be opened as a recording:\n")
                                 + names.joinIntoString ("\n"));
    };

    // These three registrations are removed again in the destructor.
    document.addChangeListener (this);
    document.addListener (this);
    document.getMetadataNode().addListener (this);

    // The toolbars and fields in the look and feel's colours; everything else
    // shown comes from the document (which may hold a recording already): the
    // title, view, labels, times and cursor.
    lookAndFeelChanged();
    audioFilesChanged (document);
}

// The mixer window is closed first, since it was opened on this pane's player.
WaveCutListPlayerPaneImpl::~WaveCutListPlayerPaneImpl()
{
    if (auto* window = mixerWindow.getComponent())
        window->deleteWindow();

    view.getPlot().removeMouseListener (this);
    document.getMetadataNode().removeListener (this);
    document.removeListener (this);
    document.removeChangeListener (this);

    if (masterChannel != nullptr)
        masterChannel->removeChangeListener (this);

    player.removeChangeListener (this);
    // The handler captures this pane, so it is cleared before the pane goes.
    player.onLoadFailed = nullptr;
    // updateCursor may have left an animation running on the plot's cursor bar; it is stopped
    // without moving the bar.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&view.getPlot().getCursorBar(), false);
}

//==============================================================================
double WaveCutListPlayerPaneImpl::getSampleRate() const
{
    return document.getFormat().sampleRate;
}

// A zero sample rate, as before anything is loaded, gives 0 rather than a division by zero; for
// example 96000 frames at 48000 Hz gives 2.0 s.
double WaveCutListPlayerPaneImpl::getDocumentSeconds() const
{
    const auto rate = getSampleRate();
    return rate > 0.0 ? (double) document.getTotalLength() / rate : 0.0;
}

// Truncates toward zero: 1.5 s at 44100 Hz gives 66150 frames.
juce::int64 WaveCutListPlayerPaneImpl::secondsToFrames (double seconds) const
{
    const auto frames = seconds * getSampleRate();

    // The view's times are finite and inside the document; this only guards the conversion.
    if (! std::isfinite (frames) || frames <= 0.0)
        return 0;

    // At or above 9.0e18, which is just under the int64 maximum, the result saturates so the cast
    // cannot overflow.
    return frames >= 9.0e18 ? std::numeric_limits<juce::int64>::max() : (juce::int64) frames;
}

juce::int64 WaveCutListPlayerPaneImpl::getCursorPosition() const
{
    return secondsToFrames (view.getPlot().getCursor());
}

// Both ends are converted on their own; setPlotSelection has already put them in order.
WaveRange64 WaveCutListPlayerPaneImpl::getSelectedRange() const
{
    const auto selection = view.getPlot().getSelection();
    return { secondsToFrames (selection.getStart()), secondsToFrames (selection.getEnd()) };
}

//==============================================================================
void WaveCutListPlayerPaneImpl::lookAndFeelChanged()
{
    auto& laf = getLookAndFeel();

    // A toolbar's index in the array is the kind of items the factory builds for it.
    for (int kind = 0; kind < (int) toolbars.size(); ++kind)
    {
        auto& toolbar = toolbars[(size_t) kind];
        toolbar.clear();
        WCLToolbarItemFactory factory (laf, appGlobals.commandManager, kind);
        toolbar.addDefaultItems (factory);
    }

    // The time fields use 90% of the default font height.
    const auto fieldFont = juce::Font().withHeight (juce::Font().getHeight() * 0.9f);

    for (auto* field : { &cursorField, &selectionStartField, &selectionEndField })
    {
        field->setColour (juce::Label::backgroundColourId, laf.findColour (juce::TextEditor::backgroundColourId));
        field->setColour (juce::Label::outlineColourId, laf.findColour (juce::TextEditor::outlineColourId));
        field->setFont (fieldFont);
    }

    updateTitle();
    updateEditToolbar();
    resized();
    repaint();
}

void WaveCutListPlayerPaneImpl::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void WaveCutListPlayerPaneImpl::focusOfChildComponentChanged (FocusChangeType)
{
    updateEditToolbar();
}

// Runs on every focus change inside the pane, on file changes and on look-and-feel changes.
void WaveCutListPlayerPaneImpl::updateEditToolbar()
{
    // Cut, copy, paste and delete on the toolbar act on the waveform only
    // while the user works in the editor.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // toolbars[1] is the toolbar enabled and disabled with the editor's focus.
    toolbars[1].setEnabled (focused != nullptr && (focused == this || isParentOf (focused)));
}

// The pane listens to the plot's mouse events. hasKeyboardFocus(true) also counts focus in the
// view's children, so focus is only taken when it lies elsewhere.
void WaveCutListPlayerPaneImpl::mouseDown (const juce::MouseEvent& e)
{
    // From the plot (this pane listens to it): the editing keys now act on the waveform.
    if (e.eventComponent == &view.getPlot() && ! view.hasKeyboardFocus (true))
        view.grabKeyboardFocus();
}

// Lays out a top row of toolbars and status items, then the ruler, the channel header and the view
// below it; the zoom handles go into the corners.
void WaveCutListPlayerPaneImpl::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The top row is 24 px high, or the whole height if the pane is shorter.
    const auto rowHeight = juce::jmin (height, 24);

    // The toolbars from the left, each as wide as its items.
    auto x = 0;

    // Each toolbar starts where the previous one ends. For example, if the first toolbar's last
    // item ends at 120 px, the next toolbar starts at x = 120.
    for (auto& toolbar : toolbars)
    {
        // Laid out at the width left first, so that the items have their places.
        toolbar.setBounds (x, 0, juce::jmax (0, width - x), rowHeight);
        auto itemsWidth = 0;

        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (auto* item = toolbar.getItemComponent (i))
                itemsWidth = juce::jmax (itemsWidth, item->getRight());

        const auto toolbarWidth = juce::jmin (itemsWidth, juce::jmax (0, width - x));
        toolbar.setBounds (x, 0, toolbarWidth, rowHeight);
        x += toolbarWidth;
    }

    // The status row from the right.
    auto right = width;
    // take never reaches left of x, the end of the toolbars, so on a narrow pane the status items
    // shrink to zero width instead of overlapping the toolbars.
    const auto take = [&right, x] (int wanted)
    {
        const auto taken = juce::jlimit (0, juce::jmax (0, right - x), wanted);
        right -= taken;
        return taken;
    };
    const auto place = [&] (juce::Component& component, int wanted)
    {
        const auto taken = take (wanted);
        component.setBounds (right, 0, taken, rowHeight);
    };

    // A label's text as the look and feel draws it (its font may be larger
    // than the label's own), inside the label's border.
    const auto textWidth = [] (juce::Label& label, const juce::String& text)
    {
        const auto font = label.getLookAndFeel().getLabelFont (label);
        // The 2 px are slack, so that measured text does not lose its last pixel.
        return (int) std::ceil (font.getStringWidthFloat (text)) + label.getBorderSize().getLeftAndRight() + 2;
    };
    // All three time fields are sized for the widest time text, so they do not resize as the times
    // change.
    const auto fieldWidth = textWidth (cursorField, widestTime);

    // From the right: a gap, the end field, a gap, the start field and its label, a gap, the
    // cursor field and its label, then the slider; the title takes what is left.
    take (4);
    place (selectionEndField, fieldWidth);
    take (4);
    place (selectionStartField, fieldWidth);
    place (selectionLabel, textWidth (selectionLabel, selectionLabel.getText()));
    take (4);
    place (cursorField, fieldWidth);
    place (cursorLabel, textWidth (cursorLabel, cursorLabel.getText()));
    place (volumeSlider, 64);
    titleLabel.setBounds (x, 0, juce::jmax (0, right - x), rowHeight);

    // Below the row: the ruler, the channel labels and the view.
    const auto available = height - rowHeight < 5 ? 0 : height - rowHeight - 4;
    const auto rulerHeight = juce::jmin (available, 24);
    // Width less 4 px on each side. At width 800 this is 792, so the header is 32 wide at x 4, the
    // ruler 744 wide at x 36, and the view 760 wide at x 36.
    const auto w8 = width < 9 ? 0 : width - 8;
    const auto headerWidth = juce::jmin (w8, 32);

    // The ruler starts past the header column and ends at the vertical scrollbar; the jmax keeps
    // the width from going negative on a narrow pane.
    scalePane.setBounds (36, rowHeight, juce::jmax (0, juce::jmax (w8, 32) - 32 - scrollBarThickness), rulerHeight);
    // The header stops above the horizontal scrollbar, so its labels line up only with the
    // channels' rows.
    channelHeaderPane.setBounds (4, rowHeight + rulerHeight, headerWidth, juce::jmax (0, available - rulerHeight - scrollBarThickness));
    view.setBounds (headerWidth + 4, rowHeight + rulerHeight, w8 - headerWidth, juce::jmax (0, available - rulerHeight));

    // The horizontal handle sits in the free corner left of the ruler, over the header column. The
    // other handle sits in the view's bottom-right corner, where the scrollbars meet, and is
    // raised above the view it overlaps.
    zoomHandles[0].setBounds (scalePane.getX() - 16, scalePane.getBottom() - 16, 16, 16);
    zoomHandles[1].setBounds (view.getRight() - 16, view.getBottom() - 16, 16, 16);
    zoomHandles[1].toFront (false);

    // Runs last, since it reads the plot's position inside the view.
    alignRulerAndLabels();
}

//==============================================================================
void WaveCutListPlayerPaneImpl::updateTimeOffsetAndDuration()
{
    // Sets the time shown at the start of the recording from the "bwav time reference" metadata,
    // in frames, and gives the ruler the document's length.
    const auto format = document.getFormat();
    auto offset = 0.0, duration = 0.0;

    if (format.sampleRate > 0.0)
    {
        const auto reference = document.getMetadataNode().getValue ("bwav time reference").getLargeIntValue();
        // A negative reference counts as 0; 480000 frames at 48000 Hz makes the ruler and the plot
        // start at 10 s.
        offset = (double) juce::jmax ((juce::int64) 0, reference) / format.sampleRate;
        duration = (double) document.getTotalLength() / format.sampleRate;
    }

    auto& plot = view.getPlot();
    plot.setTimeOffset (offset);
    plot.repaint();

    auto& ruler = scalePane.getContent();
    ruler.setTimeOffset (offset);
    ruler.setDuration (duration);
    ruler.updateSteps();
    ruler.repaint();
}

// Moves the ruler and the channel labels with the plot whenever the view scrolls or resizes, so a
// time on the ruler and a channel's label stay over the matching part of the waveform.
void WaveCutListPlayerPaneImpl::alignRulerAndLabels()
{
    const auto& plot = view.getPlot();
    auto& ruler = scalePane.getContent();
    // The plot's x goes negative as the view scrolls right; the ruler's content is shifted by the
    // same amount.
    ruler.setBounds (plot.getX(), 0, plot.getWidth(), scalePane.getHeight());
    ruler.repaint();

    auto& header = channelHeaderPane.getContent();
    header.setBounds (0, plot.getY(), channelHeaderPane.getWidth(), plot.getHeight());
    header.repaint();
}

void WaveCutListPlayerPaneImpl::updateChannelLabels()
{
    auto& header = channelHeaderPane.getContent();
    // Nothing loaded shows no channel labels.
    header.setNumChannels (document.isAudioLoaded() ? document.getFormat().numChannels : 0);
    header.layoutLabels();
    alignRulerAndLabels();
}

// Builds the title from the document's files. One file gives its name; a set of several files
// gives the matched prefix plus ".wav", or the first file's name when the name does not match.
void WaveCutListPlayerPaneImpl::updateTitle()
{
    const auto& files = document.getAudioFiles();
    juce::String title;

    if (files.size() == 1)
    {
        title = files.getFirst().getFileName();
    }
    else if (files.size() > 1)
    {
        juce::String prefix;
        title = matchMultiMonoName (files.getFirst().getFileName(), &prefix, nullptr) ? prefix + ".wav"
                                                                                     : files.getFirst().getFileName();
    }

    // Unsaved changes are marked with a trailing "*", which changeListenerCallback refreshes when
    // the document reports a change.
    if (! files.isEmpty() && document.hasChangedSinceSaved())
        title << "*";

    juce::StringArray paths;

    // The tooltip lists every file's full path, one per line.
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setTooltip (paths.joinIntoString ("\n"));

    // A multi-mono set's title is tinted green.
    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    titleLabel.setColour (juce::Label::textColourId, files.size() >= 2 ? text.interpolatedWith (juce::Colours::green, 0.5f) : text);
}

//==============================================================================
void WaveCutListPlayerPaneImpl::audioFilesChanged (WaveCutListDocument&)
{
    // Rebuilds everything from the document's files. The offset and duration come after the view
    // gets the new cut list, and the selection texts and cursor come last, because they clamp to
    // the new durations.
    view.setCutList (document.getFormat(), document.getCutList(), true);
    updateTimeOffsetAndDuration();
    updateChannelLabels();

    const auto loaded = document.isAudioLoaded();

    for (auto& handle : zoomHandles)
    {
        handle.setEnabled (loaded);
        // Vertical zoom by dragging is only allowed for recordings with more than one channel.
        handle.setVerticalEnabled (loaded && document.getFormat().numChannels > 1);
    }

    updateTitle();
    updateSelectionTexts();
    updateCursor (false);
    updateEditToolbar();
    // Makes menus and toolbars ask getCommandInfo again, since load state and edit state have
    // changed.
    appGlobals.commandManager.commandStatusChanged();
}

void WaveCutListPlayerPaneImpl::sourceFileReplaced (WaveCutListDocument&,
                                                    const juce::ReferenceCountedObjectPtr<WaveSourceFile>& oldSource,
                                                    const juce::ReferenceCountedObjectPtr<WaveSourceFile>& newSource)
{
    // The copies show the originals' waveforms: nothing is summarised again.
    if (oldSource != nullptr && newSource != nullptr)
    {
        const auto& oldFiles = oldSource->getFiles();
        const auto& newFiles = newSource->getFiles();

        // Old and new files are paired by index, up to the shorter list, so the plot reuses the
        // waveform summaries it already has.
        for (int i = 0; i < juce::jmin (oldFiles.size(), newFiles.size()); ++i)
            view.getPlot().replaceFile (oldFiles.getReference (i), newFiles.getReference (i));
    }

    view.setCutList (document.getFormat(), document.getCutList(), false);
}

// After an edit the selection marks what changed. Inserted or replaced material becomes the
// selection; a removal collapses the selection at the removal point; a whole-list change collapses
// it at the old start.
void WaveCutListPlayerPaneImpl::cutListChanged (WaveCutListDocument&, WaveCutListChange kind, const WaveRange64& range)
{
    view.setCutList (document.getFormat(), document.getCutList(), false);
    updateTimeOffsetAndDuration();

    const auto rate = getSampleRate();
    const auto toSeconds = [rate] (juce::int64 frames) { return rate > 0.0 ? (double) frames / rate : 0.0; };
    auto& plot = view.getPlot();
    const auto oldStart = plot.getSelection().getStart();
    auto start = 0.0, end = 0.0;

    switch (kind)
    {
        case WaveCutListChange::whole:      start = end = oldStart; break;
        case WaveCutListChange::inserted:   start = toSeconds (range.start); end = toSeconds (range.end); break;
        // For example, removing frames starting at 48000, at 48000 Hz, leaves an empty selection
        // at 1.0 s.
        case WaveCutListChange::removed:    start = end = toSeconds (range.start); break;
        case WaveCutListChange::replaced:   start = toSeconds (range.start); end = toSeconds (range.end); break;
    }

    start = juce::jmax (start, 0.0);
    // The end is kept within the plot and never before the start.
    end = juce::jmax (juce::jmin (end, plot.getDuration()), start);
    plot.setSelection ({ start, end });
    plot.repaint();

    updateSelectionTexts();
    // The cursor is refreshed without following, so an edit does not scroll the view.
    updateCursor (false);
}

void WaveCutListPlayerPaneImpl::metadataChanged (MetadataNode&, const juce::String& key)
{
    // An empty key is treated like a change to the time reference.
    if (key.isEmpty() || key == "bwav time reference")
        updateTimeOffsetAndDuration();
}

void WaveCutListPlayerPaneImpl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &player)
    {
        // The timer is started only once per stretch of playback; each tick moves the cursor and
        // restarts the bar's animation.
        if (player.isPlaying())
        {
            if (! isTimerRunning())
                startTimer (followTimerMs);
        }
        else
        {
            // When playback stops, one last update puts the cursor at the player's final position.
            if (isTimerRunning())
                stopTimer();

            updateCursor (true);
        }

        // The play/stop tick and the commands enabled by player state are asked for again.
        appGlobals.commandManager.commandStatusChanged();
    }
    else if (masterChannel != nullptr && source == masterChannel.get())
    {
        volumeSlider.setValue (ChannelMixerStripPane::gainToDecibels (masterChannel->getGain()), juce::dontSendNotification);
    }
    else if (source == &document)
    {
        updateTitle();
        appGlobals.commandManager.commandStatusChanged();
    }
}

void WaveCutListPlayerPaneImpl::timerCallback()
{
    updateCursor (true);
}

//==============================================================================
void WaveCutListPlayerPaneImpl::setPlotSelection (double start, double end)
{
    auto& plot = view.getPlot();
    const auto from = juce::jmax (juce::jmin (end, start), 0.0);
    plot.setSelection ({ from, juce::jmax (juce::jmin (juce::jmax (end, start), plot.getDuration()), from) });
    plot.repaint();
}

// Clamps the plot's selection to the document's length, writes both time fields from it, and puts
// the clamped selection back into the plot, so the fields and the plot always agree.
void WaveCutListPlayerPaneImpl::updateSelectionTexts()
{
    const auto duration = getDocumentSeconds();
    const auto selection = view.getPlot().getSelection();
    const auto end = juce::jlimit (0.0, duration, selection.getEnd());
    const auto start = juce::jlimit (0.0, end, selection.getStart());

    selectionStartField.setText (formatTimeText (start, false), juce::dontSendNotification);
    selectionEndField.setText (formatTimeText (juce::jmax (end, start), false), juce::dontSendNotification);
    setPlotSelection (start, end);
    appGlobals.commandManager.commandStatusChanged();
}

// Takes the cursor from the player's position clamped to the document, writes the cursor field,
// and places the plot's cursor bar. With follow set, it scrolls the view to keep the cursor
// visible.
void WaveCutListPlayerPaneImpl::updateCursor (bool follow)
{
    auto& plot = view.getPlot();
    auto& bar = plot.getCursorBar();
    const auto duration = getDocumentSeconds();
    const auto position = juce::jlimit (0.0, duration, player.getPosition());

    cursorField.setText (formatTimeText (position, false), juce::dontSendNotification);
    plot.setCursor (juce::jlimit (0.0, juce::jmax (0.0, plot.getDuration()), position));
    plot.placeCursorBar();

    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Any running bar animation is dropped; while playing, a new one starts from the true
    // position.
    animator.cancelAnimation (&bar, false);

    const auto x = plot.timeToX (plot.getCursor()) - plotMargin;
    const auto visibleX = view.getViewPositionX();
    const auto visibleWidth = view.getVisibleWidth();

    if (player.isPlaying())
    {
        // While playing, the view scrolls once the cursor passes into the last eighth of the
        // visible width or out of view. For example, with 800 px visible from 0, it scrolls at x
        // 700 and puts the cursor plotMargin in from the left edge.
        if (follow && (x + plotMargin < visibleX || x + plotMargin >= visibleX + visibleWidth - visibleWidth / 8))
            view.setViewPosition (x, view.getViewPositionY());

        const auto remaining = juce::jmax (0.0, plot.getDuration() - plot.getCursor());
        // Between timer ticks the bar slides to the plot's end over the remaining seconds, at
        // playback speed; 30 s left gives a 30000 ms animation, capped to fit an int.
        animator.animateComponent (&bar, bar.getBounds().withX (plot.getWidth() - plotMargin), 1.0f,
                                   juce::roundToInt (juce::jmin (remaining * 1000.0, (double) std::numeric_limits<int>::max())),
                                   false, 1.0, 1.0);
    }
    else if (follow)
    {
        // When stopped, the view only scrolls when the cursor is out of view. Past the right edge,
        // the cursor ends up 8 px in from that edge; past the left edge, it ends up plotMargin in
        // from the left.
        const auto w = visibleWidth - 16 < 1 ? 0 : visibleWidth - 16;

        if (x + plotMargin >= visibleX + w + plotMargin)
            view.setViewPosition (x - w, view.getViewPositionY());
        else if (x + plotMargin < visibleX + plotMargin)
            view.setViewPosition (x, view.getViewPositionY());
    }
}

void WaveCutListPlayerPaneImpl::cursorFieldEdited()
{
    // The player gets a time inside the recording, whatever was typed.
    player.setPosition (juce::jlimit (0.0, getDocumentSeconds(), parseTimeText (cursorField.getText())));
    updateCursor (true);
}

void WaveCutListPlayerPaneImpl::selectionFieldEdited()
{
    // An end before the start is raised to the start; updateSelectionTexts then clamps both ends
    // and rewrites the fields in the standard time format.
    const auto start = parseTimeText (selectionStartField.getText());
    const auto end = juce::jmax (parseTimeText (selectionEndField.getText()), start);
    setPlotSelection (start, end);
    updateSelectionTexts();
}

//==============================================================================
void WaveCutListPlayerPaneImpl::zoomHorizontally (double steps)
{
    if (! document.isAudioLoaded())
        return;

    const auto visible = view.getVisibleTimeRange();
    const auto cursorTime = view.getPlot().getCursor();
    // Zooms around the cursor if it is visible, otherwise around the middle of the visible time; a
    // zoom of 4 with 16 steps becomes 8.
    const auto centre = visible.contains (cursorTime) ? cursorTime : visible.getStart() + visible.getLength() / 2.0;
    view.setHorizontalZoom (view.getPlot().getHorizontalZoom() * std::pow (2.0, steps / 16.0), centre, true);
}

void WaveCutListPlayerPaneImpl::zoomVertically (int steps)
{
    // Moves through the plot's table of vertical zoom levels; nothing happens before audio is
    // loaded.
    if (document.isAudioLoaded())
        view.setVerticalZoomIndex (view.getPlot().getVerticalZoomIndex() + steps);
}

void WaveCutListPlayerPaneImpl::showContextMenu()
{
    auto* manager = &appGlobals.commandManager;
    juce::PopupMenu menu;

    // Command items take their enabled state and their action from the command manager, so the
    // menu follows getCommandInfo and perform.
    for (const auto id : { AppCommands::undo, AppCommands::redo })
        menu.addCommandItem (manager, id);

    menu.addSeparator();

    for (const auto id : { AppCommands::cut, AppCommands::copy, AppCommands::paste, AppCommands::deleteSelection })
        menu.addCommandItem (manager, id);

    menu.addSeparator();

    for (const auto id : { AppCommands::pick, AppCommands::mute, AppCommands::timePreservedTrim, AppCommands::normalize })
        menu.addCommandItem (manager, id);

    menu.addSeparator();

    for (const auto id : { AppCommands::zoomOutHorizontally, AppCommands::zoomInHorizontally,
                           AppCommands::zoomOutVertically, AppCommands::zoomInVertically })
        menu.addCommandItem (manager, id);

    menu.showMenuAsync ({});
}

// With an empty selection the whole recording, clamped to the plot, is selected first, so the user
// sees what will be normalized and the callback reads that range.
void WaveCutListPlayerPaneImpl::normalize()
{
    if (getSelectedRange().isEmpty())
    {
        setPlotSelection (0.0, juce::jmin (juce::jmax (player.getLength(), 0.0), view.getPlot().getDuration()));
        updateSelectionTexts();
    }

    // The dialog is asynchronous and the pane may be destroyed before it closes; the weak
    // reference is then null and the callback does nothing.
    juce::WeakReference<WaveCutListPlayerPaneImpl> weak (this);

    NormalizeParamsPane::launchAsync (appGlobals, this, [weak] (int result, NormalizeParamsPane* pane)
    {
        auto* self = weak.get();

        // Only a result of 1 with a pane goes on to normalize.
        if (self == nullptr || result != 1 || pane == nullptr)
            return;

        // The document itself says when the range is too quiet to normalize.
        if (self->isEditAllowed())
            self->document.doNormalize (self->getSelectedRange(), pane->level);
    });
}

void WaveCutListPlayerPaneImpl::openMixer()
{
    // At most one mixer window: if it is still open, it is raised instead of opened again.
    if (auto* window = mixerWindow.getComponent())
    {
        window->toFront (true);
        return;
    }

    mixerWindow = ChannelMixerWindowImpl::open (appGlobals, player.getChannelMixer());
}

bool WaveCutListPlayerPaneImpl::isEditAllowed() const
{
    // One edit at a time: a copy or a job of an earlier one may still run.
    return ! document.isEditPending();
}

//==============================================================================
bool WaveCutListPlayerPaneImpl::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto loaded = document.isAudioLoaded();
    const auto range = getSelectedRange();
    const auto editable = isEditAllowed();
    auto& plot = view.getPlot();
    auto enabled = true;

    switch (commandID)
    {
        case AppCommands::cut:                  enabled = editable && document.canCut (range); break;
        case AppCommands::copy:                 enabled = editable && document.canCopy (range); break;
        case AppCommands::paste:                enabled = editable && document.canPaste (getCursorPosition()); break;
        case AppCommands::deleteSelection:      enabled = editable && document.canDelete (range); break;
        case AppCommands::save:                 enabled = editable && loaded && document.hasChangedSinceSaved(); break;
        case AppCommands::saveAs:               enabled = editable && loaded; break;
        case AppCommands::undo:                 enabled = editable && document.canUndo(); break;
        case AppCommands::redo:                 enabled = editable && document.canRedo(); break;
        case AppCommands::pick:                 enabled = editable && document.canPick (range); break;
        case AppCommands::mute:                 enabled = editable && document.canMute (range); break;
        case AppCommands::timePreservedTrim:    enabled = editable && document.canTcTrim (range); break;
        case AppCommands::fadeIn:               enabled = editable && document.canFadein (range); break;
        case AppCommands::fadeOut:              enabled = editable && document.canFadeout (range); break;

        case AppCommands::normalize:
            // An empty selection is checked as the whole recording, which is the range normalize
            // would select.
            enabled = editable && document.canNormalize (range.isEmpty() ? WaveRange64 { 0, document.getTotalLength() } : range);
            break;

        // A horizontal zoom of 1.0 is fully zoomed out. Vertical zoom runs over the table's
        // indices, so with a 5-entry table zoom-in is enabled at indices 0 to 3.
        case AppCommands::zoomOutHorizontally:  enabled = loaded && plot.getHorizontalZoom() > 1.0; break;
        case AppCommands::zoomInHorizontally:   enabled = loaded && plot.getHorizontalZoom() < plot.getMaximumHorizontalZoom(); break;
        case AppCommands::zoomOutVertically:    enabled = loaded && plot.getVerticalZoomIndex() >= 1; break;

        case AppCommands::zoomInVertically:
            enabled = loaded && plot.getVerticalZoomIndex() < juce::jmax (plot.getVerticalZoomTable().size() - 1, 0);
            break;

        case AppCommands::rewind:
        case AppCommands::goToEnd:
            enabled = loaded;
            break;

        case AppCommands::playStop:
            enabled = loaded;
            result.setTicked (player.isPlaying());
            break;

        case AppCommands::loop:                     result.setTicked (player.isLooping()); break;
        // The three select modes are the player's modes 0, 1 and 2; exactly one of them is ticked.
        case AppCommands::selectModeInactive:       result.setTicked (player.getSelectMode() == 0); break;
        case AppCommands::selectModeClickToLoad:    result.setTicked (player.getSelectMode() == 1); break;
        case AppCommands::selectModeClickToPlay:    result.setTicked (player.getSelectMode() == 2); break;
        case AppCommands::mixer:                    result.setTicked (mixerWindow != nullptr); break;

        default:
            // Commands not listed are left to other command targets.
            return false;
    }

    result.setActive (enabled);
    return true;
}

// Every listed command returns true even when a guard blocks it, so it counts as handled and is
// not passed on to other targets.
bool WaveCutListPlayerPaneImpl::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    const auto range = getSelectedRange();
    const auto editable = isEditAllowed();

    switch (info.commandID)
    {
        case AppCommands::cut:                  if (editable) document.doCut (range); return true;
        case AppCommands::copy:                 if (editable) document.doCopy (range); return true;
        case AppCommands::paste:                if (editable) document.doPaste (getCursorPosition()); return true;
        case AppCommands::deleteSelection:      if (editable) document.doDelete (range); return true;
        case AppCommands::undo:                 if (editable) document.undo(); return true;
        case AppCommands::redo:                 if (editable) document.redo(); return true;
        case AppCommands::pick:                 if (editable) document.doPick (range); return true;
        case AppCommands::mute:                 if (editable) document.doMute (range); return true;
        case AppCommands::timePreservedTrim:    if (editable) document.doTcTrim (range); return true;
        case AppCommands::fadeIn:               if (editable) document.doFadein (range); return true;
        case AppCommands::fadeOut:              if (editable) document.doFadeout (range); return true;

        case AppCommands::save:
            if (editable && document.isAudioLoaded() && document.hasChangedSinceSaved())
                document.saveAudioFilesAsync ([] (WaveCutListDocument::SaveResult) {});
            return true;

        case AppCommands::saveAs:
            if (editable && document.isAudioLoaded())
                document.saveAudioFilesAsAsync ([] (WaveCutListDocument::SaveResult) {});
            return true;

        case AppCommands::normalize:
            if (editable && document.isAudioLoaded())
                normalize();
            return true;

        // Menu and keyboard zooms move one step: a sixteenth of a doubling horizontally, and one
        // table entry vertically.
        case AppCommands::zoomOutHorizontally:  zoomHorizontally (-1.0); return true;
        case AppCommands::zoomInHorizontally:   zoomHorizontally (1.0); return true;
        case AppCommands::zoomOutVertically:    zoomVertically (-1); return true;
        case AppCommands::zoomInVertically:     zoomVertically (1); return true;

        case AppCommands::rewind:
            if (document.isAudioLoaded())
                player.setPosition (0.0);
            return true;

        case AppCommands::goToEnd:
            // The end is the player's length, which the player clamps to.
            if (document.isAudioLoaded())
                player.setPosition (player.getLength());
            return true;

        case AppCommands::playStop:
            if (document.isAudioLoaded())
                player.setPlaying (! player.isPlaying());
            return true;

        // Loop and the select modes change the player even with nothing loaded.
        case AppCommands::loop:                     player.setLooping (! player.isLooping()); return true;
        case AppCommands::selectModeInactive:       player.setSelectMode (0); return true;
        case AppCommands::selectModeClickToLoad:    player.setSelectMode (1); return true;
        case AppCommands::selectModeClickToPlay:    player.setSelectMode (2); return true;
        case AppCommands::mixer:                    openMixer(); return true;

        default:
            return false;
    }
}
