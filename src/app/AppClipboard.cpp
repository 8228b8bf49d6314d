/*
 * Keeps clipboard items in a map keyed by kind and broadcasts a change after every clear and set;
 * reading an absent kind gives a null item.
 */
#include "app/AppClipboard.h"

void AppClipboard::clear()
{
    JUCE_ASSERT_MESSAGE_THREAD
    items.clear();
    sendChangeMessage();
}

void AppClipboard::setItem (int kind, Item item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    items.emplace (kind, std::move (item));
    sendChangeMessage();
}

AppClipboard::Item AppClipboard::getItem (int kind) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = items.find (kind);
    return found != items.end() ? found->second : Item();
}
