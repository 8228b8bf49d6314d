/*
 * Turns toolbar item IDs, which are command IDs, into buttons. A fixed table pairs each command
 * with a label and icon text, findItem looks an ID up in it, and createItem builds a ToolbarButton
 * from the row it finds. getAllToolbarItemIds gives one list whatever the kind, while
 * getDefaultItemSet picks one of three fixed layouts by the kind given at construction. Icons take
 * their colour from the look and feel at the moment each button is created, and every button fires
 * its command through the one shared command manager.
 */
#include "editor/WCLToolbarItemFactory.h"

#include "app/AppCommands.h"
#include "editor/WCLToolbarIcons.h"

namespace
{
    namespace cmd = AppCommands;

    // JUCE's reserved IDs for a separator bar and a spacer; they have no row in items, so findItem
    // and createItem return null for them.
    constexpr int separator = juce::ToolbarItemFactory::separatorBarId;
    constexpr int spacer = juce::ToolbarItemFactory::spacerId;

    /** A button the toolbars can show: its command, label and artwork. */
    struct Item
    {
        // Both the command a button triggers and its toolbar item ID.
        int id;
        const char* label;
        // SVG element text with style placeholders, handed to WCLToolbarIcons::createIcon as it
        // is.
        const char* icon;
    };

    // Fade in and fade out are offered, though no toolbar shows them by default.
    const Item items[] {
        { cmd::cut, "cut", WCLToolbarIcons::cut },
        { cmd::copy, "copy", WCLToolbarIcons::copy },
        { cmd::paste, "paste", WCLToolbarIcons::paste },
        { cmd::deleteSelection, "delete", WCLToolbarIcons::deleteSelection },
        { cmd::save, "save", WCLToolbarIcons::save },
        { cmd::saveAs, "save as", WCLToolbarIcons::saveAs },
        { cmd::undo, "undo", WCLToolbarIcons::undo },
        { cmd::redo, "redo", WCLToolbarIcons::redo },
        { cmd::pick, "pick", WCLToolbarIcons::pick },
        { cmd::mute, "mute", WCLToolbarIcons::mute },
        { cmd::timePreservedTrim, "tctrim", WCLToolbarIcons::timePreservedTrim },
        { cmd::fadeIn, "fadein", WCLToolbarIcons::fadeIn },
        { cmd::fadeOut, "fadeout", WCLToolbarIcons::fadeOut },
        { cmd::normalize, "normalize", WCLToolbarIcons::normalize },
        { cmd::rewind, "rewind", WCLToolbarIcons::rewind },
        { cmd::goToEnd, "goto end", WCLToolbarIcons::goToEnd },
        { cmd::playStop, "play/stop", WCLToolbarIcons::playStop },
        { cmd::loop, "loop", WCLToolbarIcons::loop },
        { cmd::selectModeInactive, "inactive", WCLToolbarIcons::selectModeInactive },
        { cmd::selectModeClickToLoad, "click to load", WCLToolbarIcons::selectModeClickToLoad },
        { cmd::selectModeClickToPlay, "click to play", WCLToolbarIcons::selectModeClickToPlay },
        { cmd::mixer, "mixer", WCLToolbarIcons::mixer },
    };

    // A linear search of the table in order, so the first row with a matching ID is the one used;
    // null for an ID with no row.
    const Item* findItem (int id)
    {
        for (const auto& item : items)
            if (item.id == id)
                return &item;

        return nullptr;
    }
}

//==============================================================================
WCLToolbarItemFactory::WCLToolbarItemFactory (juce::LookAndFeel& laf, juce::ApplicationCommandManager& manager, int toolbarKind)
    : lookAndFeel (laf), commandManager (manager), kind (toolbarKind)
{
}

void WCLToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    // The same for every kind, so that any toolbar could offer any button.
    const int all[] { spacer, separator,
                      cmd::selectModeInactive, cmd::selectModeClickToLoad, cmd::selectModeClickToPlay,
                      cmd::save, cmd::saveAs, cmd::undo, cmd::redo,
                      cmd::cut, cmd::copy, cmd::paste, cmd::deleteSelection,
                      cmd::pick, cmd::mute, cmd::timePreservedTrim, cmd::fadeIn, cmd::fadeOut, cmd::normalize,
                      cmd::rewind, cmd::goToEnd, cmd::playStop, cmd::loop, cmd::mixer };

    // Appends to ids without clearing it, so whatever the caller put there stays in front.
    ids.addArray (all, juce::numElementsInArray (all));
}

void WCLToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // Playback, the three select modes and saving come first, each group closed by a separator
    // bar; undo and redo follow, set apart by spacers.
    const int transport[] { spacer, cmd::rewind, cmd::playStop, cmd::goToEnd, cmd::loop, separator,
                            cmd::selectModeInactive, cmd::selectModeClickToLoad, cmd::selectModeClickToPlay, separator,
                            cmd::save, cmd::saveAs, spacer, cmd::undo, cmd::redo, spacer };
    const int edit[] { cmd::cut, cmd::copy, cmd::paste, cmd::deleteSelection };
    const int tools[] { spacer, cmd::pick, cmd::mute, cmd::timePreservedTrim, spacer, cmd::normalize, separator, cmd::mixer };

    // A kind outside 0 to 2 adds nothing, which leaves the toolbar without default items.
    switch (kind)
    {
        case 0:  ids.addArray (transport, juce::numElementsInArray (transport)); break;
        case 1:  ids.addArray (edit, juce::numElementsInArray (edit)); break;
        case 2:  ids.addArray (tools, juce::numElementsInArray (tools)); break;
        default: break;
    }
}

juce::ToolbarItemComponent* WCLToolbarItemFactory::createItem (int itemId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* item = findItem (itemId);

    if (item == nullptr)
        return nullptr;

    // The colour is read on every call, so a later change in the look and feel reaches only the
    // buttons created after it.
    const auto colour = lookAndFeel.findColour (juce::TextButton::textColourOffId);
    auto normalIcon = WCLToolbarIcons::createIcon (item->icon, colour, false);
    // Only icon text holding the %STATE% placeholder gets a second, lit drawing; every other
    // button gets null for its ticked icon.
    auto tickedIcon = WCLToolbarIcons::hasTickedVariant (item->icon) ? WCLToolbarIcons::createIcon (item->icon, colour, true) : nullptr;

    // Without a normal icon no button is made; a ticked icon that was already built is freed along
    // with its unique_ptr.
    if (normalIcon == nullptr)
        return nullptr;

    auto* button = new juce::ToolbarButton (itemId, item->label, std::move (normalIcon), std::move (tickedIcon));
    button->setCommandToTrigger (&commandManager, itemId, true);
    return button;
}
