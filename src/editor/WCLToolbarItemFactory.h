#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Fills the player pane's three toolbars with command buttons. Item IDs are
    command IDs; each button triggers its command through the application's
    command manager, so its enabled and ticked states follow the command's.
    Icons are drawn in the look and feel's button text colour.
*/
class WCLToolbarItemFactory final : public juce::ToolbarItemFactory
{
public:
    /** kind: 0 the transport toolbar, 1 the edit toolbar, 2 the tools toolbar;
        any other kind has no default items. Both references must outlive the
        factory, and the command manager every button it creates.
    */
    WCLToolbarItemFactory (juce::LookAndFeel& lookAndFeel, juce::ApplicationCommandManager& commandManager, int kind);

    /** Every button any of the toolbars can show, with the spacer and the
        separator; the same for every kind. Fade in and fade out are among them.
    */
    void getAllToolbarItemIds (juce::Array<int>& ids) override;

    /** The buttons, spacers and separators the toolbar of this kind starts with. */
    void getDefaultItemSet (juce::Array<int>& ids) override;

    /** A new button for the command with this ID, labelled and with its icon in
        the look and feel's current TextButton::textColourOffId (a ticked
        variant for play/stop, loop and the select modes); it triggers the
        command through the command manager and carries the command's
        generated tooltip. Null for an ID that is not a toolbar item.
        Message thread only.
    */
    juce::ToolbarItemComponent* createItem (int itemId) override;

private:
    juce::LookAndFeel& lookAndFeel;
    juce::ApplicationCommandManager& commandManager;
    int kind = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WCLToolbarItemFactory)
};
