/*
 * Shows the rows of a FileListModel in a juce::TableListBox, acting as the table's model, with
 * optional filter and rename bars stacked above it. The selection is kept as a set of files
 * (selectedFiles) rather than row numbers. After each model change, changeListenerCallback
 * rebuilds the table and restoreSelection selects the rows holding those files again, and
 * notificationFilesDidRename maps the set through renames. The CommandPane methods enable and
 * carry out clipboard, delete, rename, reveal, playback and bar commands. The context menu and
 * message boxes answer asynchronously through weak references to the pane. Rows with audio go out
 * through onSendToPlayer, outgoing drags go through performExternalDragDropOfFiles, and files
 * dropped in go through FileTransfer.
 */
#include "library/FileListPaneImpl.h"

#include "app/AppCommands.h"
#include "library/FileListCellText.h"
#include "library/FileReveal.h"
#include "library/FileUris.h"
#include "library/PaneContextMenu.h"
#include "library/ThumbnailComponent.h"
#include "app/MessageBoxes.h"
#include "formats/MultiMonoNames.h"
#include "app/SettingsKeys.h"

namespace
{
    // Heights in pixels that resized() takes from the top for each visible bar, each capped at the
    // height still left.
    constexpr int filterBarHeight = 32;
    constexpr int renameBarHeight = 88;
    // Space left empty below the table and the message label, which share the same bounds.
    constexpr int gapBelowTable = 8;

    // One table column: id matches the FileListModel column ids and is used to build the header,
    // to size the column and to justify its cell text.
    struct ColumnInfo
    {
        int id;
        const char* title;
        bool sortable;
        // Used only when sampleText is null; the name, comment and waveform columns size this way.
        int autoWidth;             ///< pixels, when no sample text is given
        const char* sampleText;    ///< the widest text expected, or null
        juce::Justification justification;
    };

    // The header gets these columns in this order at first start; a saved header string can
    // reorder and resize them later. Only the waveform column is not sortable.
    const ColumnInfo columns[] {
        { FileListModel::nameColumn,         "Name",          true,  200, nullptr,               juce::Justification::centredLeft },
        { FileListModel::waveformColumn,     "Waveform",      false, 160, nullptr,               juce::Justification::centred },
        { FileListModel::durationColumn,     "Duration",      true,  0,   "00:00:00.000",        juce::Justification::centredRight },
        { FileListModel::sampleRateColumn,   "Sample Rate",   true,  0,   "00.0 kHz",            juce::Justification::centredRight },
        { FileListModel::sampleTypeColumn,   "Sample Type",   true,  0,   "Float00",             juce::Justification::centredRight },
        { FileListModel::channelsColumn,     "Channels",      true,  0,   "00",                  juce::Justification::centredRight },
        { FileListModel::commentColumn,      "Comment",       true,  200, nullptr,               juce::Justification::centredLeft },
        { FileListModel::dateCreatedColumn,  "Date Created",  true,  0,   "0000-00-00 00:00:00", juce::Justification::centredLeft },
        { FileListModel::dateModifiedColumn, "Date Modified", true,  0,   "0000-00-00 00:00:00", juce::Justification::centredLeft },
        { FileListModel::sizeColumn,         "Size",          true,  0,   "0.00 MB",             juce::Justification::centredRight },
    };

    // Linear search over the ten entries; an unknown id gives null, which paintCell skips and
    // getColumnAutoSizeWidth answers with 32 pixels.
    const ColumnInfo* findColumn (int id)
    {
        for (const auto& column : columns)
            if (column.id == id)
                return &column;

        return nullptr;
    }

    /** True when the row's first file was read as audio. */
    bool hasAudioDetails (const FileListModel::ListItem* row)
    {
        // A null row or a row with no files counts as having no audio.
        const auto* first = row != nullptr ? row->files.getFirst() : nullptr;
        return first != nullptr && first->hasAudioDetails();
    }

    // One quoted full path per line, used to list the files the trash refused.
    juce::String describeFiles (const juce::Array<juce::File>& files)
    {
        juce::StringArray lines;

        for (const auto& file : files)
            lines.add (file.getFullPathName().quoted());

        return lines.joinIntoString ("\n");
    }
}

//==============================================================================
bool FileListPaneImpl::FLPTableListBox::keyPressed (const juce::KeyPress& key)
{
    // Delete keys and every key press the user mapped to a command go to the
    // command mappings; the table keeps navigation and selection keys.
    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
        return false;

    // getKeyMappings may be null; findCommandForKeyPress gives 0 for an unmapped key, so only
    // mapped keys are declined and left for the command mappings.
    if (auto* mappings = appGlobals.commandManager.getKeyMappings(); mappings != nullptr && mappings->findCommandForKeyPress (key) != 0)
        return false;

    // Unmapped keys keep the table's own behaviour, such as arrow navigation and extending the
    // selection.
    return juce::TableListBox::keyPressed (key);
}

//==============================================================================
FileListPaneImpl::TableMarginClickHook::TableMarginClickHook (FileListPaneImpl& pane) : owner (pane)
{
    // The listener sees every mouse event in the application, so it catches clicks in the empty
    // table area to the right of the last column, which reach no cell. The destructor must remove
    // it.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

FileListPaneImpl::TableMarginClickHook::~TableMarginClickHook()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

// Turns a mouse-up in the table's empty margin into backgroundClicked. For example, with the
// columns ending at x = 900 in a 1200-pixel-wide table, a release at x = 1000 below the header
// counts, and one at x = 800 does not.
void FileListPaneImpl::TableMarginClickHook::mouseUp (const juce::MouseEvent& e)
{
    auto& table = owner.table;

    // Global events come from any component, so only the table and its descendants are considered.
    if (e.eventComponent == nullptr || ! (e.eventComponent == &table || table.isParentOf (e.eventComponent)))
        return;

    const auto position = e.getEventRelativeTo (&table).getPosition();
    auto& header = table.getHeader();
    // The right edge of the last column, converted from header coordinates into the table's own
    // coordinates.
    const auto columnsRight = table.getLocalPoint (&header, juce::Point<int> (header.getTotalWidth(), 0)).x;

    // Clicks on the header itself, or released outside the table, are left alone.
    if (table.getLocalBounds().contains (position) && position.y >= table.getHeaderHeight() && position.x >= columnsRight)
        owner.backgroundClicked (e.getEventRelativeTo (&table));
}

//==============================================================================
FileListPaneImpl::FileListPaneImpl (AppGlobals& globals, FileListModel& model)
    : appGlobals (globals), fileListModel (model),
      fileTransfer (globals.clipboard, globals.notificationCenter, FileTransfer::Rules::fileList),
      filterBar (globals, model), renameBar (globals, model), table (globals)
{
    // Both bars and the label start hidden; the bars get their visibility from the settings below,
    // and the label gets its visibility on each model change.
    addChildComponent (filterBar);
    addChildComponent (renameBar);
    addAndMakeVisible (table);
    addChildComponent (messageLabel);

    // Both fill all they cover, so what lies behind them is not painted first:
    // every scroll step repaints the whole list.
    setOpaque (true);
    table.setOpaque (true);

    // A missing settings key shows the bar.
    filterBar.setVisible (appGlobals.settings.getBoolValue (SettingsKeys::fileListShowFilterBar, true));
    renameBar.setVisible (appGlobals.settings.getBoolValue (SettingsKeys::fileListShowRenameBar, true));

    // The pane answers the table's row count, painting, cell components, clicks and sorting.
    table.setModel (this);
    table.setMultipleSelectionEnabled (true);

    auto& header = table.getHeader();

    // Every column starts 64 pixels wide with a minimum of 30 and no maximum (-1). The saved state
    // or autoSizeAllColumns then sets the real widths.
    for (const auto& column : columns)
    {
        auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                   | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;

        if (column.sortable)
            columnFlags |= juce::TableHeaderComponent::sortable;

        header.addColumn (column.title, column.id, 64, 30, -1, columnFlags);
    }

    const auto order = fileListModel.getSortOrder();
    // The header starts with the model's sort; later header clicks come back through
    // sortOrderChanged.
    header.setSortColumnId (order.columnId, order.forwards);

    messageLabel.setText ("Please add target folder first in the Library page in the Setup Window.", juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    // The label covers the table but lets every click through to it.
    messageLabel.setInterceptsMouseClicks (false, false);

    // Called here so listFont and the colours exist before autoSizeAllColumns measures text with
    // listFont.
    lookAndFeelChanged();

    // Written by the destructor; empty on the first start, which falls back to sizing every column
    // from its sample text.
    const auto columnState = appGlobals.settings.getValue (SettingsKeys::fileListColumnState, {});

    if (columnState.isNotEmpty())
        header.restoreFromString (columnState);
    else
        table.autoSizeAllColumns();

    // A bar that starts out hidden never tells the model so itself.
    fileListModel.setFilterApplied (filterBar.isVisible());

    // The direct call to changeListenerCallback fills the table, selection and message label right
    // away instead of waiting for the first broadcast.
    fileListModel.addChangeListener (this);
    appGlobals.clipboard.addChangeListener (this);
    appGlobals.notificationCenter.addListener (this);
    changeListenerCallback (&fileListModel);
}

FileListPaneImpl::~FileListPaneImpl()
{
    // Column order, widths, visibility and sort are stored for the next construction.
    appGlobals.settings.setValue (SettingsKeys::fileListColumnState, table.getHeader().toString());
    appGlobals.notificationCenter.removeListener (this);
    appGlobals.clipboard.removeChangeListener (this);
    fileListModel.removeChangeListener (this);
    // The editor label lives inside a table row component, so it is destroyed while that row still
    // exists.
    renameEditor.reset();
    // After this the table no longer calls back into the pane while the rest of it is torn down.
    table.setModel (nullptr);
}

//==============================================================================
void FileListPaneImpl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Model changes rebuild the rows and the selection; clipboard changes only affect how rows are
    // painted.
    if (source == &fileListModel)
    {
        {
            // The table keeps row numbers, which may now be other files.
            const juce::ScopedValueSetter<bool> restoring (restoringSelection, true);

            // Rows that come on screen for the first time get a component for
            // each cell, and every component placed in a showing window makes
            // JUCE ask the X server whether the window is minimised: hundreds of
            // round trips, tens of milliseconds, when an empty list fills. While
            // the rows are hidden nobody asks. Not while a row holds the focus
            // (a name being edited), which hiding would take away.
            auto* rows = table.getViewport()->getViewedComponent();
            // Large fills only. For example, with 0 rows shown before, 30 on screen and 500 now,
            // the rows are hidden. With 500 before and 520 now they are not, because 500 is not
            // below 32.
            const auto rowsGetComponents = rowsWithComponents < table.getNumRowsOnScreen() + 2
                                        && fileListModel.getNumListItems() > rowsWithComponents;
            // Hidden only when the row holder is showing and no rename editor or focused row would
            // lose its focus.
            const auto hideRows = rowsGetComponents && rows != nullptr && rows->isVisible()
                               && renameEditor == nullptr && ! rows->hasKeyboardFocus (true);

            if (hideRows)
                rows->setVisible (false);

            table.updateContent();
            // Remembered so the next change can tell whether newly shown rows will create
            // components.
            rowsWithComponents = fileListModel.getNumListItems();

            if (hideRows)
                rows->setVisible (true);
        }

        // Row numbers may now point at other files, so the selection is rebuilt from
        // selectedFiles.
        restoreSelection();
        table.repaint();
        // The hint shows only while no folder is set, that is, while the folder is a default File.
        messageLabel.setVisible (fileListModel.getFolder() == juce::File());
        renameBar.updateEnabledStates();
    }
    else if (source == &appGlobals.clipboard)
    {
        // A cut marker appearing or going away changes which rows paintCell dims.
        table.repaint();
    }
}

//==============================================================================
int FileListPaneImpl::getNumRows()
{
    return fileListModel.getNumListItems();
}

void FileListPaneImpl::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    // The table has already filled its background behind the rows; filling an
    // unselected row with the same colour again costs a whole-window fill per scroll step.
    if (rowIsSelected)
        g.fillAll (colours.selectedBackground);

    // A one-pixel separator at the bottom of each row, in the outline colour at alpha 0x33 (51 of
    // 255, about 20%).
    g.setColour (findColour (juce::ListBox::outlineColourId).withAlpha ((juce::uint8) 0x33));
    g.fillRect (0, height - 1, width, 1);
}

// True only while the clipboard holds a cut marker with isCut set and its file list contains the
// row's first file; a copy sets no marker, so its rows stay undimmed.
bool FileListPaneImpl::isCutRow (const FileListModel::ListItem& row) const
{
    if (row.files.isEmpty())
        return false;

    const auto marker = appGlobals.clipboard.getItemAs<CbCutMoveMarker> (AppClipboard::cutMoveMarker);
    const auto list = appGlobals.clipboard.getItemAs<CbFileList> (AppClipboard::fileList);

    return marker != nullptr && marker->isCut && list != nullptr && list->files.contains (row.files.getFirst()->file);
}

void FileListPaneImpl::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    const auto* row = fileListModel.getListItem (rowNumber);
    const auto* column = findColumn (columnId);

    if (row == nullptr || column == nullptr)
        return;

    // A multi-mono set's name is tinted green, readable on either row.
    const auto isSetName = columnId == FileListModel::nameColumn && row->files.size() >= 2;
    // A set name is a name-column cell of a row with two or more files; it gets the set colours in
    // both the selected and unselected states.
    auto colour = rowIsSelected ? (isSetName ? colours.selectedSetText : colours.selectedText)
                                : (isSetName ? colours.setText : colours.text);

    if (isCutRow (*row))
        colour = colour.withAlpha ((juce::uint8) 0x80);

    // The text is inset 2 pixels left and right and 1 pixel top and bottom. cellTexts is cleared
    // in lookAndFeelChanged when the font or colours change.
    cellTexts.drawText (g, FileListCellText::forCell (*row, columnId), { 2, 1, width - 4, height - 2 },
                        column->justification, listFont, colour);
}

// Gives a ThumbnailComponent only for waveform cells of rows with audio. Every other cell deletes
// any old component and returns null, so paintCell draws it. A component of another type is
// replaced, and a thumbnail is reused with new files.
juce::Component* FileListPaneImpl::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                           juce::Component* existingComponentToUpdate)
{
    const auto* row = fileListModel.getListItem (rowNumber);

    if (columnId != FileListModel::waveformColumn || ! hasAudioDetails (row))
    {
        delete existingComponentToUpdate;
        return nullptr;
    }

    auto* thumbnail = dynamic_cast<ThumbnailComponent*> (existingComponentToUpdate);

    if (thumbnail == nullptr)
    {
        delete existingComponentToUpdate;
        thumbnail = new ThumbnailComponent (appGlobals.waveformSummaries);
    }

    juce::Array<juce::File> files;

    for (const auto* item : row->files)
        files.add (item->file);

    // Each file of the row is passed, so a multi-mono set draws all its channels' files.
    thumbnail->getWaveformDraw().setFiles (files);
    return thumbnail;
}

// Right-clicks on a cell, on the table margin (through the hook) and on the pane itself all open
// the same menu.
void FileListPaneImpl::cellClicked (int, int, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

void FileListPaneImpl::cellDoubleClicked (int rowNumber, int, const juce::MouseEvent&)
{
    sendToPlayer (rowNumber, true);
}

void FileListPaneImpl::backgroundClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

void FileListPaneImpl::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

// The model re-sorts and broadcasts; changeListenerCallback then rebuilds the rows and the
// selection.
void FileListPaneImpl::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    fileListModel.setSortOrder ({ newSortColumnId, isForwards });
}

// Measures with listFont, so lookAndFeelChanged must have run before columns are auto-sized.
int FileListPaneImpl::getColumnAutoSizeWidth (int columnId)
{
    const auto* column = findColumn (columnId);

    if (column == nullptr)
        return 32;

    if (column->sampleText == nullptr)
        return column->autoWidth;

    // Wide enough for the sample text, and for the column's title in the header's bold type.
    const auto& header = table.getHeader();
    // The title type is half the header height, using at least 20 pixels, so it is never below 10
    // points; a 28-pixel header gives 14-point bold.
    const juce::Font titleFont ((float) juce::jmax (header.getHeight(), 20) * 0.5f, juce::Font::bold);

    // For example, a sample text 70.3 pixels wide and a title 62 pixels wide give max(70.3, 70) =
    // 70.3, rounded up to 71, plus 16 padding = 87.
    return (int) std::ceil (juce::jmax (listFont.getStringWidthFloat (column->sampleText),
                                        titleFont.getStringWidthFloat (column->title) + 8.0f)) + 16;
}

// Only name cells have tooltips.
juce::String FileListPaneImpl::getCellTooltip (int rowNumber, int columnId)
{
    const auto* row = fileListModel.getListItem (rowNumber);

    if (row == nullptr || columnId != FileListModel::nameColumn)
        return {};

    return FileListCellText::tooltipFor (*row, fileListModel.getFolder());
}

// Each selected file follows the first pair that matches it: an exact match takes the new file,
// and a file inside a renamed folder keeps its relative path under the new folder. For example,
// /a/x/y.wav with /a/x renamed to /a/z becomes /a/z/y.wav. Unmatched files are kept as they are.
void FileListPaneImpl::notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs)
{
    // The model changes its rows for the same announcement; the selection
    // follows once they are shown.
    std::set<juce::File> renamed;

    for (const auto& file : selectedFiles)
    {
        auto newFile = file;

        for (const auto& pair : pairs)
        {
            if (file == pair.oldFile)
                newFile = pair.newFile;
            else if (file.isAChildOf (pair.oldFile))
                newFile = pair.newFile.getChildFile (file.getRelativePathFrom (pair.oldFile));
            else
                continue;

            // The first remapped file becomes the row to scroll to, unless a target is already
            // pending.
            if (fileToScrollTo == juce::File())
                fileToScrollTo = newFile;

            break;
        }

        renamed.insert (newFile);
    }

    selectedFiles = std::move (renamed);
}

// Linear scan over every file of every row; -1 when the file is not listed, which renameInPlace
// passes to getListItem and stops on a null row.
int FileListPaneImpl::findRowOf (const juce::File& file) const
{
    for (int i = 0; i < fileListModel.getNumListItems(); ++i)
        if (const auto* row = fileListModel.getListItem (i))
            for (const auto* item : row->files)
                if (item->file == file)
                    return i;

    return -1;
}

// Selects each row that holds any chosen file. A multi-file row matched by several files is added
// once per file, but the range set keeps it as one row. Nothing in the table changes when the set
// already matches.
void FileListPaneImpl::restoreSelection()
{
    juce::SparseSet<int> rows;
    auto rowToShow = -1;

    for (int i = 0; i < fileListModel.getNumListItems(); ++i)
    {
        if (const auto* row = fileListModel.getListItem (i))
        {
            for (const auto* item : row->files)
            {
                if (selectedFiles.count (item->file) == 0)
                    continue;

                rows.addRange ({ i, i + 1 });

                // Remembers the row of the pending scroll target, if that file is listed.
                if (fileToScrollTo != juce::File() && item->file == fileToScrollTo)
                    rowToShow = i;
            }
        }
    }

    // Files that are not listed now (another folder, filtered out, still
    // loading) stay chosen and come back selected with their rows.
    if (rows != table.getSelectedRows())
    {
        {
            // Keeps selectedRowsChanged from overwriting selectedFiles with the rows shown right
            // now.
            const juce::ScopedValueSetter<bool> restoring (restoringSelection, true);
            table.setSelectedRows (rows, juce::dontSendNotification);
        }

        // selectedRowsChanged was silenced, so the rename bar and the command states are brought
        // up to date here.
        renameBar.setSelectedRows (table.getSelectedRows());
        renameBar.updateEnabledStates();
        appGlobals.commandManager.commandStatusChanged();
    }

    // The scroll target is cleared only once its row has been found; until then it stays pending
    // for later model changes.
    if (rowToShow >= 0)
    {
        table.scrollToEnsureRowIsOnscreen (rowToShow);
        fileToScrollTo = juce::File();
    }
}

// Runs for selection changes made by the user and turns them into files; restoreSelection's own
// changes return at once.
void FileListPaneImpl::selectedRowsChanged (int)
{
    if (restoringSelection)
        return;

    const auto rows = table.getSelectedRows();
    renameBar.setSelectedRows (rows);

    // What the user chose, as files.
    selectedFiles.clear();
    // A choice by the user drops any scroll target left over from a rename.
    fileToScrollTo = juce::File();

    for (int i = 0; i < rows.size(); ++i)
        if (const auto* row = fileListModel.getListItem (rows[i]))
            for (const auto* item : row->files)
                selectedFiles.insert (item->file);

    // With exactly one row, the rename bar's fields get the row's name without its last extension.
    // With no rows the fields are cleared, and with several rows they are left as they were.
    if (rows.size() == 1)
    {
        if (const auto* row = fileListModel.getListItem (rows[0]))
        {
            const auto name = stripLastExtension (row->name);
            renameBar.setFieldTexts ({}, name, name);
        }
    }
    else if (rows.isEmpty())
    {
        renameBar.setFieldTexts ({}, {}, {});
    }

    renameBar.updateEnabledStates();
    appGlobals.commandManager.commandStatusChanged();

    // A single selection plays the row as a plain, non-explicit choice.
    if (rows.size() == 1)
        sendToPlayer (rows[0], false);
}

void FileListPaneImpl::returnKeyPressed (int)
{
    if (table.getNumSelectedRows() == 1)
        sendToPlayer (table.getSelectedRow(), true);
}

// Rows without audio, and the case where no callback is set, send nothing.
void FileListPaneImpl::sendToPlayer (int rowNumber, bool isExplicit)
{
    const auto* row = fileListModel.getListItem (rowNumber);

    if (! hasAudioDetails (row) || onSendToPlayer == nullptr)
        return;

    juce::Array<juce::File> files;

    for (const auto* item : row->files)
        files.add (item->file);

    onSendToPlayer (files, isExplicit);
}

// Always returns an empty description, so the table's own internal drag never starts; an external
// file drag is started instead. isDragging blocks a second drag until the completion callback or a
// failed start clears it.
juce::var FileListPaneImpl::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // Only an external drag of the files starts; the receiving program copies them.
    if (isDragging || rows.isEmpty())
        return {};

    juce::StringArray paths;

    // The drag takes every file of every selected row, not only the rows passed in.
    for (const auto& file : filesOfSelectedRows())
    {
        // JUCE puts "file://" before each entry and sends it as it is, so it
        // gets the percent-encoded path of the file's URI.
        paths.add (fileUriFor (file).fromFirstOccurrenceOf ("file://", false, false));
    }

    if (paths.isEmpty())
        return {};

    isDragging = true;
    const juce::WeakReference<FileListPaneImpl> weakThis (this);
    // Passing false for canMove offers the files for copying only. The weak reference keeps the
    // completion callback from touching a destroyed pane.
    const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, this, [weakThis]
    {
        if (weakThis != nullptr)
            weakThis->isDragging = false;
    });

    if (! started)
        isDragging = false;

    return {};
}

//==============================================================================
bool FileListPaneImpl::isInterestedInFileDrag (const juce::StringArray&)
{
    // Drops are accepted only while a folder is shown, since they are copied into it.
    return fileListModel.getFolder() != juce::File();
}

void FileListPaneImpl::filesDropped (const juce::StringArray& paths, int, int)
{
    copyDroppedFiles (paths);
}

//==============================================================================
void FileListPaneImpl::paint (juce::Graphics& g)
{
    // The tabbed component's background colour is transparent in every scheme.
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

// The filter bar goes above the rename bar. For example, 300 pixels with both bars shown gives 32
// + 88, leaving 180, and the 8-pixel gap leaves 172 for the table and label.
void FileListPaneImpl::resized()
{
    auto area = getLocalBounds();

    if (filterBar.isVisible())
        filterBar.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), filterBarHeight)));

    if (renameBar.isVisible())
        renameBar.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), renameBarHeight)));

    area.setHeight (juce::jmax (0, area.getHeight() - gapBelowTable));
    table.setBounds (area);
    messageLabel.setBounds (area);
}

// A new look and feel can change the font metrics and colours, so the cached cell texts are
// dropped and the colours are read again from the table.
void FileListPaneImpl::lookAndFeelChanged()
{
    listFont = juce::Font();
    cellTexts.clear();
    colours = FileListColours::of (table);
    // The hint is drawn in the label text colour at half alpha.
    messageLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x80));
    repaint();
}

//==============================================================================
const FileListModel::ListItem* FileListPaneImpl::selectedRow() const
{
    // Null unless exactly one row is selected; reveal and playback depend on this.
    return table.getNumSelectedRows() == 1 ? fileListModel.getListItem (table.getSelectedRow()) : nullptr;
}

// Every file of every selected row in selection order, so a multi-mono row adds each of its files.
juce::Array<juce::File> FileListPaneImpl::filesOfSelectedRows() const
{
    juce::Array<juce::File> files;
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (const auto* row = fileListModel.getListItem (rows[i]))
            for (const auto* item : row->files)
                files.add (item->file);

    return files;
}

// Returns true for the ids it handles, even when they come out inactive, and false for any other
// id, such as refresh.
bool FileListPaneImpl::getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto numSelected = table.getNumSelectedRows();
    const auto* row = selectedRow();

    switch (id)
    {
        case AppCommands::cut:
        case AppCommands::copy:
        case AppCommands::deleteSelection:
        case AppCommands::copyFileSystemPath:
            info.setActive (numSelected > 0);
            return true;

        case AppCommands::paste:
            // Paste needs only a file list on the clipboard, not a selection.
            info.setActive (appGlobals.clipboard.getItemAs<CbFileList> (AppClipboard::fileList) != nullptr);
            return true;

        case AppCommands::rename:
        case AppCommands::revealLocation:
            info.setActive (numSelected == 1);
            return true;

        case AppCommands::playback:
            // selectedRow is null unless exactly one row is selected, so playback is inactive for
            // several rows or none.
            info.setActive (hasAudioDetails (row));
            return true;

        case AppCommands::showFilterBar:
            info.setActive (true);
            info.setTicked (filterBar.isVisible());
            return true;

        case AppCommands::showRenameBar:
            info.setActive (true);
            info.setTicked (renameBar.isVisible());
            return true;

        default:
            return false;
    }
}

// Each action checks the selection again, because a command can be invoked without its enabled
// state being consulted. Handled ids return true even when that check skips the action.
bool FileListPaneImpl::performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    const auto numSelected = table.getNumSelectedRows();

    switch (info.commandID)
    {
        case AppCommands::cut:
        case AppCommands::copy:
            if (numSelected > 0)
                putOnClipboard (info.commandID == AppCommands::cut);
            return true;

        case AppCommands::paste:               paste(); return true;
        case AppCommands::deleteSelection:         if (numSelected > 0) askToDelete(); return true;
        case AppCommands::rename:              if (numSelected == 1) startRenameInPlace(); return true;
        case AppCommands::copyFileSystemPath:  if (numSelected > 0) copyPaths(); return true;
        case AppCommands::revealLocation:      if (numSelected == 1) revealSelected(); return true;
        case AppCommands::playback:            if (numSelected == 1) sendToPlayer (table.getSelectedRow(), true); return true;
        case AppCommands::showFilterBar:       toggleBar (filterBar, SettingsKeys::fileListShowFilterBar); return true;
        case AppCommands::showRenameBar:       toggleBar (renameBar, SettingsKeys::fileListShowRenameBar); return true;
        default:                               return false;
    }
}

// The new visibility is saved, the layout redone and the tick in the menus updated.
void FileListPaneImpl::toggleBar (juce::Component& bar, const char* settingsKey)
{
    bar.setVisible (! bar.isVisible());
    appGlobals.settings.setValue (settingsKey, bar.isVisible());
    resized();
    appGlobals.commandManager.commandStatusChanged();
}

// Builds the menu from command items with this pane as their target, so they apply to this list
// even when another pane has the keyboard focus.
void FileListPaneImpl::showContextMenu()
{
    // A click can reach both the table and the margin hook: one menu per click.
    const auto now = juce::Time::getMillisecondCounter();

    // A second request within 200 ms of the last one is dropped.
    if (now - lastContextMenuTime < 200)
        return;

    lastContextMenuTime = now;

    // The commands act on this list's selection, wherever the keyboard focus was.
    auto& commands = appGlobals.commandManager;
    juce::PopupMenu menu;
    const auto add = [&] (juce::CommandID id) { PaneContextMenu::addCommandItem (menu, commands, *this, id); };

    add (AppCommands::refresh);
    menu.addSeparator();

    for (const auto id : { AppCommands::cut, AppCommands::copy, AppCommands::paste, AppCommands::deleteSelection, AppCommands::rename })
        add (id);

    menu.addSeparator();
    add (AppCommands::copyFileSystemPath);
    add (AppCommands::revealLocation);
    menu.addSeparator();
    add (AppCommands::playback);
    menu.addSeparator();
    add (AppCommands::showFilterBar);
    add (AppCommands::showRenameBar);

    const juce::WeakReference<FileListPaneImpl> weakThis (this);

    // Called before the menu appears.
    if (onContextMenuShown != nullptr)
        onContextMenuShown();

    menu.showMenuAsync (juce::PopupMenu::Options(), [weakThis] (int chosen)
    {
        // Carried out once the menu has gone, as a menu's commands are.
        juce::MessageManager::callAsync ([weakThis, chosen]
        {
            // The pane may be gone by the time the queued call runs.
            if (auto* pane = weakThis.get())
                PaneContextMenu::perform (pane->appGlobals.commandManager, *pane, chosen);
        });
    });
}

//==============================================================================
void FileListPaneImpl::putOnClipboard (bool cut)
{
    // The clipboard is cleared first, so a copy also removes an earlier cut marker. A cut adds the
    // marker, which isCutRow uses to dim the rows once the clipboard announces the change.
    auto& clipboard = appGlobals.clipboard;
    clipboard.clear();
    clipboard.setItem (AppClipboard::fileList, new CbFileList (filesOfSelectedRows()));

    if (cut)
        clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));

    appGlobals.commandManager.commandStatusChanged();
}

// Runs synchronously into the shown folder behind a wait cursor; only a warning from the outcome
// is reported.
void FileListPaneImpl::paste()
{
    juce::MouseCursor::showWaitCursor();
    const auto outcome = fileTransfer.paste (fileListModel.getFolder());
    juce::MouseCursor::hideWaitCursor();
    showTransferOutcome (outcome);
}

// Dropped paths are copied into the shown folder in the same way as a paste.
void FileListPaneImpl::copyDroppedFiles (const juce::StringArray& paths)
{
    juce::MouseCursor::showWaitCursor();
    const auto outcome = fileTransfer.drop (paths, fileListModel.getFolder());
    juce::MouseCursor::hideWaitCursor();
    showTransferOutcome (outcome);
}

void FileListPaneImpl::showTransferOutcome (const FileTransfer::Outcome& outcome)
{
    // The list has no tree to rescan; its folder's rows follow the announcements.
    if (outcome.warning.isNotEmpty())
        showWarning (outcome.warning);
}

// The question names a single file by its path, a single multi-file row by its file count, and
// several rows by the row count only. For example, three selected rows give "3 items" however many
// files they hold.
void FileListPaneImpl::askToDelete()
{
    const auto rows = table.getSelectedRows();
    juce::String description;

    if (rows.size() == 1)
    {
        const auto* row = fileListModel.getListItem (rows[0]);

        if (row == nullptr)
            return;

        description = row->files.size() == 1 ? row->files.getFirst()->file.getFullPathName().quoted()
                                             : juce::String::formatted ("%d items", row->files.size());
    }
    else
    {
        description = juce::String::formatted ("%d items", rows.size());
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Move to trashbin")
                             .withMessage ("Delete selected files.\n" + description + "\nAre you sure?")
                             .withButton ("Delete")
                             .withButton ("Cancel");

    const juce::WeakReference<FileListPaneImpl> weakThis (this);

    showMessageBox (options, [weakThis] (int result)
    {
        // Button 1 is "Delete"; any other answer, or a destroyed pane, does nothing.
        if (weakThis == nullptr || result != 1)
            return;

        // The rows are read when the answer comes.
        auto& pane = *weakThis;
        juce::Array<juce::File> notRemoved;
        juce::MouseCursor::showWaitCursor();
        const auto done = pane.fileListModel.deleteItems (pane.table.getSelectedRows(), true, &notRemoved);
        juce::MouseCursor::hideWaitCursor();

        // A warning appears only when the delete failed and some files were reported as left in
        // place.
        if (! done && ! notRemoved.isEmpty())
            pane.showWarning ("Could not move to the trash, so these stay where they are:\n" + describeFiles (notRemoved));
    });
}

// Scrolls the row into view, and scrolls sideways when the name column is not fully visible, then
// lays an editable label over the name cell of the row's component. Any earlier editor is dropped
// first. No editor opens when the row has no component.
void FileListPaneImpl::startRenameInPlace()
{
    const auto rowNumber = table.getSelectedRow();
    const auto* row = fileListModel.getListItem (rowNumber);

    if (row == nullptr || row->files.isEmpty())
        return;

    table.scrollToEnsureRowIsOnscreen (rowNumber);

    auto& header = table.getHeader();
    // The name column's position in visible-column order, as dragging can move it.
    const auto nameColumn = header.getColumnPosition (header.getIndexOfColumnId (FileListModel::nameColumn, true));

    if (auto* viewport = table.getViewport())
        if (nameColumn.getX() < viewport->getViewPositionX() || nameColumn.getRight() > viewport->getViewPositionX() + viewport->getViewWidth())
            viewport->setViewPosition (nameColumn.getX(), viewport->getViewPositionY());

    renameEditor.reset();
    auto* rowComponent = table.getComponentForRowNumber (rowNumber);

    if (rowComponent == nullptr)
        return;

    renameEditor = std::make_unique<juce::Label>();
    auto& label = *renameEditor;
    label.setText (stripLastExtension (row->name), juce::dontSendNotification);
    // Editing opens on a single click, and losing the focus keeps the typed text instead of
    // discarding it.
    label.setEditable (true, false, false);
    label.setFont (listFont);
    label.setColour (juce::Label::backgroundWhenEditingColourId, findColour (juce::TextEditor::backgroundColourId));
    label.setColour (juce::Label::outlineWhenEditingColourId, findColour (juce::TextEditor::focusedOutlineColourId));
    rowComponent->addAndMakeVisible (label);
    // Placed in row-component coordinates, over the name cell only.
    label.setBounds (nameColumn.getX(), 0, nameColumn.getWidth(), rowComponent->getHeight());

    const juce::WeakReference<FileListPaneImpl> weakThis (this);

    // The rows may change while the editor is open: the file names the row.
    const auto fileOfRow = row->files.getFirst()->file;

    // The label calls this before it takes over the typed text (and it keeps
    // its old text after Escape), so the text is read once the closing is
    // over; the label goes after its own callback has returned.
    label.onEditorHide = [weakThis, fileOfRow]
    {
        juce::MessageManager::callAsync ([weakThis, fileOfRow]
        {
            auto* pane = weakThis.get();

            // Another rename or the destructor may have removed the editor first, and then nothing
            // is renamed.
            if (pane == nullptr || pane->renameEditor == nullptr)
                return;

            const auto text = pane->renameEditor->getText();
            pane->renameEditor.reset();
            pane->renameInPlace (fileOfRow, text);
        });
    };

    label.showEditor();
}

// Finds the row again by its file, because rows may have moved. Unchanged text, including after
// Escape, renames nothing. Errors are reported in the order empty name, invalid character,
// existing name, and then a failed rename naming its first failed pair.
void FileListPaneImpl::renameInPlace (const juce::File& fileOfRow, const juce::String& text)
{
    // A row that went away while the editor was open renames nothing.
    const auto rowNumber = findRowOf (fileOfRow);
    const auto* row = fileListModel.getListItem (rowNumber);

    if (row == nullptr)
        return;

    const auto oldName = stripLastExtension (row->name);

    if (text == oldName)
        return;

    juce::SparseSet<int> rows;
    // A context for this single row only.
    rows.addRange ({ rowNumber, rowNumber + 1 });
    const auto context = fileListModel.createRenameItemsContext (rows, {}, oldName, text);
    using Error = FileListModel::RenameItemsContext::Error;

    if ((context->errors & Error::emptyName) != 0)
        showWarning ("New file name is empty.");
    else if ((context->errors & Error::invalidCharacter) != 0)
        showWarning ("New file name contains invalid characters.");
    else if ((context->errors & Error::nameExists) != 0)
        showWarning ("A file with the same name already exists.");
    else if (! fileListModel.renameItems (context))
        showWarning (context->failedRenames.isEmpty()
                         ? juce::String ("The file could not be renamed. Nothing was renamed.")
                         : "Could not rename " + context->failedRenames.getFirst().oldFile.getFullPathName().quoted()
                               + " to " + context->failedRenames.getFirst().newFile.getFileName().quoted()
                               + ". Nothing was renamed.");
}

// Puts plain full paths, one per line, on the system clipboard; the app clipboard used for cut and
// paste is left alone.
void FileListPaneImpl::copyPaths()
{
    juce::StringArray paths;

    for (const auto& file : filesOfSelectedRows())
        paths.add (file.getFullPathName());

    juce::SystemClipboard::copyTextToClipboard (paths.joinIntoString ("\n"));
}

void FileListPaneImpl::revealSelected()
{
    // Only the first file of the single selected row is revealed, so a multi-mono set shows one of
    // its files.
    if (const auto* row = selectedRow(); row != nullptr && ! row->files.isEmpty())
        revealInFileManager (row->files.getFirst()->file);
}

//==============================================================================
void FileListPaneImpl::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
{
    // All message boxes of the pane go through here, so onMessageBoxShown is passed for each of
    // them.
    MessageBoxes::showAsync (options, this, onMessageBoxShown, std::move (callback));
}

void FileListPaneImpl::showWarning (const juce::String& message)
{
    // An error box whose answer nothing waits for.
    showMessageBox (MessageBoxes::errorOptions (message), nullptr);
}
