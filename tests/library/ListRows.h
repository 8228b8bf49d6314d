#pragma once

// What a file list model shows, by name, for the tests that read its rows.

#include "library/FileListModel.h"

namespace wavebay::test
{
    /** The names of the model's rows, in their order. */
    inline juce::StringArray rowNames (const FileListModel& model)
    {
        juce::StringArray names;

        for (int i = 0; i < model.getNumListItems(); ++i)
            names.add (model.getListItem (i)->name);

        return names;
    }

    /** The row of this name, or null. */
    inline const FileListModel::ListItem* findRow (const FileListModel& model, const juce::String& name)
    {
        for (int i = 0; i < model.getNumListItems(); ++i)
            if (model.getListItem (i)->name == name)
                return model.getListItem (i);

        return nullptr;
    }
}
