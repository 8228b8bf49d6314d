#pragma once

#include "app/AppGlobals.h"
#include "edit/MetadataNode.h"
#include "edit/WaveCutListDocument.h"
#include "editor/ChannelMixerWindow.h"
#include "editor/WaveCutListPlayerPane.h"
#include "editor/WaveCutListView.h"
#include "editor/WaveformChannelHeaderPane.h"
#include "editor/WaveformScalePane.h"
#include "editor/ZoomDragComponent.h"
#include "playback/WaveCutListPlayer.h"

#include <array>

/**
    The player pane: binds the document and the player to the waveform view.

    - The document's notifications become view updates: a load resets the
      view, an edit keeps the zoom and selects what the edit concerned.
    - While the player plays, a 100 ms timer re-anchors the cursor bar, which
      glides between ticks by the component animator; the view turns a page
      when the cursor reaches the last eighth of what is visible.
    - A press in the waveform gives the keyboard focus to the view, so that
      Delete, Cut and the other editing keys act on the waveform's selection
      and not on a file still selected in the list.
    - Editing commands are disabled while an edit runs (a copy or a sample
      job may take a while), so a second one never starts beside it.
*/
class WaveCutListPlayerPaneImpl final : public WaveCutListPlayerPane,
                                        private juce::Timer,
                                        private WaveCutListDocument::Listener,
                                        private MetadataNode::Listener,
                                        private juce::ChangeListener
{
public:
    WaveCutListPlayerPaneImpl (AppGlobals& appGlobals, WaveCutListDocument& document, WaveCutListPlayer& player);
    ~WaveCutListPlayerPaneImpl() override;

    //==============================================================================
    bool getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    juce::int64 getCursorPosition() const override;
    WaveRange64 getSelectedRange() const override;

    //==============================================================================
    WaveCutListView& getView() noexcept                                 { return view; }
    WaveformScalePane& getScalePane() noexcept                          { return scalePane; }
    WaveformChannelHeaderPane& getChannelHeaderPane() noexcept          { return channelHeaderPane; }
    ZoomDragComponent& getZoomHandle (int index) noexcept               { return zoomHandles[(size_t) index]; }
    juce::Toolbar& getToolbar (int index) noexcept                      { return toolbars[(size_t) index]; }
    juce::Label& getTitleLabel() noexcept                               { return titleLabel; }
    juce::Label& getCursorField() noexcept                              { return cursorField; }
    juce::Label& getSelectionStartField() noexcept                      { return selectionStartField; }
    juce::Label& getSelectionEndField() noexcept                        { return selectionEndField; }
    juce::Slider& getVolumeSlider() noexcept                            { return volumeSlider; }
    /** The open mixer window, or null. */
    ChannelMixerWindow* getMixerWindow() const noexcept                 { return mixerWindow.getComponent(); }

    //==============================================================================
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    void audioFilesChanged (WaveCutListDocument& document) override;
    void sourceFileReplaced (WaveCutListDocument& document,
                             const juce::ReferenceCountedObjectPtr<WaveSourceFile>& oldSource,
                             const juce::ReferenceCountedObjectPtr<WaveSourceFile>& newSource) override;
    void cutListChanged (WaveCutListDocument& document, WaveCutListChange kind, const WaveRange64& range) override;
    void metadataChanged (MetadataNode& node, const juce::String& key) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    double getSampleRate() const;
    /** The document's length in seconds; 0 without a rate. */
    double getDocumentSeconds() const;
    juce::int64 secondsToFrames (double seconds) const;
    void updateTimeOffsetAndDuration();
    void alignRulerAndLabels();
    void updateChannelLabels();
    void updateTitle();
    void updateSelectionTexts();
    void updateCursor (bool follow);
    void setPlotSelection (double start, double end);
    void updateEditToolbar();
    void cursorFieldEdited();
    void selectionFieldEdited();
    void zoomHorizontally (double steps);
    void zoomVertically (int steps);
    void showContextMenu();
    void normalize();
    void openMixer();
    bool isEditAllowed() const;

    AppGlobals& appGlobals;
    WaveCutListDocument& document;
    WaveCutListPlayer& player;
    std::array<juce::Toolbar, 3> toolbars;
    WaveCutListView view;
    WaveformScalePane scalePane;
    std::array<ZoomDragComponent, 2> zoomHandles;
    WaveformChannelHeaderPane channelHeaderPane;
    juce::Label titleLabel, cursorLabel, cursorField, selectionLabel, selectionStartField, selectionEndField;
    juce::Slider volumeSlider;
    juce::Component::SafePointer<ChannelMixerWindow> mixerWindow;
    ChannelMixerAudioSource::Channel::Ptr masterChannel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveCutListPlayerPaneImpl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListPlayerPaneImpl)
};
