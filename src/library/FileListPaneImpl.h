#pragma once

#include "app/AppGlobals.h"
#include "library/BatchRenamePane.h"
#include "library/FileListColours.h"
#include "library/FileListModel.h"
#include "library/FileListPane.h"
#include "library/FileTransfer.h"
#include "library/FilterBarPane.h"
#include "library/ScrollBlitter.h"
#include "library/TextImageCache.h"

#include <set>

/**
    The file list pane: a table of the model's rows with one column per audio
    property, sortable and with a saved column layout, the two bars above it,
    the file commands, an in-place name editor, and files dropped in or
    dragged out.

    The selection belongs to files, not to row numbers: when the rows change
    (loading, sorting, filtering, renames, files coming and going) the rows
    of the files the user selected are selected again, and a selected file
    that was renamed is followed to its new name and scrolled into view.
    Message thread only.
*/
class FileListPaneImpl final : public FileListPane,
                               public juce::ChangeListener,
                               public juce::TableListBoxModel,
                               public juce::FileDragAndDropTarget,
                               private AppNotificationCenter::NotificationListener
{
public:
    /** The table; leaves delete keys and mapped key presses to the command mappings. */
    class FLPTableListBox final : public juce::TableListBox
    {
    public:
        explicit FLPTableListBox (AppGlobals& globals) : appGlobals (globals) {}
        bool keyPressed (const juce::KeyPress& key) override;

        ScrollBlitter& getScrollBlitter() noexcept { return scrollBlitter; }

    private:
        AppGlobals& appGlobals;

        // Scroll steps copy the rows on screen and paint only the row that came in.
        ScrollBlitter scrollBlitter { *getViewport() };
    };

    FileListPaneImpl (AppGlobals& globals, FileListModel& model);

    /** Stores "FileListColumnState". */
    ~FileListPaneImpl() override;

    /** Called with every message box just before the pane shows it. */
    std::function<void (const juce::MessageBoxOptions& options)> onMessageBoxShown;

    /** Told each time the context menu opens (e.g. by tests). */
    std::function<void()> onContextMenuShown;

    FLPTableListBox& getTable() noexcept             { return table; }
    FilterBarPane& getFilterBar() noexcept           { return filterBar; }
    BatchRenamePane& getRenameBar() noexcept         { return renameBar; }
    juce::Label& getMessageLabel() noexcept          { return messageLabel; }
    juce::Label* getRenameEditor() const noexcept    { return renameEditor.get(); }

    //==============================================================================
    bool getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    /** The "Waveform" cell of a row whose first file is audio gets a thumbnail
        of the row's files; every other cell gets no component.
    */
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    /** Passes a click in the table's empty area right of the columns to backgroundClicked. */
    class TableMarginClickHook final : public juce::MouseListener
    {
    public:
        explicit TableMarginClickHook (FileListPaneImpl& pane);
        ~TableMarginClickHook() override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        FileListPaneImpl& owner;
    };

    void notificationFilesDidCreate (const juce::Array<juce::File>&) override {}
    void notificationFilesDidDelete (const juce::Array<juce::File>&) override {}
    void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override;
    void notificationFilesDidChange (const juce::Array<juce::File>&) override {}

    /** Selects the rows that hold the files the user selected, after the model's rows changed. */
    void restoreSelection();

    /** The row that holds the file, or -1. */
    int findRowOf (const juce::File& file) const;

    const FileListModel::ListItem* selectedRow() const;
    juce::Array<juce::File> filesOfSelectedRows() const;
    bool isCutRow (const FileListModel::ListItem& row) const;

    void showContextMenu();
    void sendToPlayer (int row, bool isExplicit);
    void toggleBar (juce::Component& bar, const char* settingsKey);

    void putOnClipboard (bool cut);
    void paste();
    void copyDroppedFiles (const juce::StringArray& paths);
    void askToDelete();
    void startRenameInPlace();
    void renameInPlace (const juce::File& fileOfRow, const juce::String& text);
    void copyPaths();
    void revealSelected();

    /** Tells the user what a paste or drop reported. */
    void showTransferOutcome (const FileTransfer::Outcome& outcome);
    void showWarning (const juce::String& message);
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> callback);

    AppGlobals& appGlobals;
    FileListModel& fileListModel;
    FileTransfer fileTransfer;
    juce::Font listFont;
    TextImageCache cellTexts;   ///< the cells' texts, drawn once and copied on scrolling
    int rowsWithComponents = 0;  ///< rows listed at the last update, whose cells have their components
    FilterBarPane filterBar;
    BatchRenamePane renameBar;
    FLPTableListBox table;
    FileListColours colours;
    TableMarginClickHook tableMarginClickHook { *this };
    juce::Label messageLabel;
    std::unique_ptr<juce::Label> renameEditor;
    bool isDragging = false;
    juce::uint32 lastContextMenuTime = 0;

    std::set<juce::File> selectedFiles;     ///< every file of the rows the user selected
    juce::File fileToScrollTo;              ///< a selected file that was renamed, until its row is shown
    bool restoringSelection = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileListPaneImpl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListPaneImpl)
};
