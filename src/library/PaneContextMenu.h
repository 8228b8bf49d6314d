#pragma once

#include "app/CommandPane.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The context menus of the library's panes. Their commands act on the pane
    whose menu it is and are shown enabled as that pane says, whatever
    component holds the keyboard focus: the command manager would send them to
    the focused one (or, while the menu has the focus, to the first pane that
    carries them). Commands the pane does not carry (Refresh) still go through
    the command manager. Message thread only.
*/
namespace PaneContextMenu
{
    /** Adds the registered command as an item whose id is the command's id,
        with its name and key shortcuts, enabled and ticked as the pane says.
    */
    inline void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager& commands, CommandPane& pane,
                                juce::CommandID id)
    {
        const auto* registered = commands.getCommandForID (id);

        if (registered == nullptr)
            return;

        auto info = *registered;
        const auto available = pane.getPaneCommandInfo (id, info) || commands.getTargetForCommand (id, info) != nullptr;

        juce::StringArray keys;

        if (auto* mappings = commands.getKeyMappings())
            for (const auto& key : mappings->getKeyPressesAssignedToCommand (id))
                keys.add (key.getTextDescriptionWithIcons());

        juce::PopupMenu::Item item (info.shortName);
        item.itemID = (int) id;
        item.isEnabled = available && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
        item.shortcutKeyDescription = keys.joinIntoString (", ");
        menu.addItem (std::move (item));
    }

    /** Carries out the command chosen from such a menu (0: none) on the pane,
        or through the command manager when the pane does not carry it.
    */
    inline void perform (juce::ApplicationCommandManager& commands, CommandPane& pane, int chosen)
    {
        if (chosen == 0)
            return;

        juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) chosen);
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;

        if (! pane.performPaneCommand (info))
            commands.invoke (info, false);
    }
}
