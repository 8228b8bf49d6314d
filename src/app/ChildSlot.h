#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Puts a component that is not owned into one of a layout's places: the one
    shown there before is taken out of the parent's children, the new one (or
    nothing, for nullptr) is made a visible child. The caller lays out again.
*/
inline void replaceChildInSlot (juce::Component& parent, juce::Component*& slot, juce::Component* replacement)
{
    if (slot != nullptr)
        parent.removeChildComponent (slot);

    slot = replacement;

    if (slot != nullptr)
        parent.addAndMakeVisible (slot);
}
