#pragma once

#include "app/AppServices.h"
#include "library/LibraryRepository.h"

class AppGlobals;

/**
    The library kept in the settings under "Library" and followed through the
    notification centre: every announced new or renamed directory, and every
    announced deletion of a folder of the tree, rescans the whole library.

    Restores the library from the settings as it is constructed and stores it
    there as it is destroyed. Message thread only.
*/
class LibraryRepositoryImpl final : public LibraryRepository,
                                    public AppNotificationCenter::NotificationListener
{
public:
    /** Restores the saved library and starts listening to announcements. */
    explicit LibraryRepositoryImpl (AppServices& services);

    /** The program's way in: the services of the application's globals.
        Defined on the GUI side, with the globals.
    */
    explicit LibraryRepositoryImpl (AppGlobals& globals);

    /** Stops listening and stores the library in the settings. */
    ~LibraryRepositoryImpl() override;

    const juce::OwnedArray<FolderNode>& getLibraryFolders() const override;
    void clearLibraryFolders() override;
    void rescan() override;
    bool canAddLibraryFolder (const juce::File& folder, juce::String* errorMessage) const override;
    bool addLibraryFolder (const juce::File& folder, juce::String* errorMessage) override;
    bool removeLibraryFolder (const juce::File& folder) override;
    bool moveLibraryFolder (int fromIndex, int toIndex) override;
    bool containsLibraryFolder (const juce::File& folder) const override;
    int indexOfLibraryFolder (const juce::File& folder) const override;
    bool createFolder (const juce::File& parent, const juce::String& name) override;
    bool renameFolder (const juce::File& folder, const juce::File& newFolder) override;
    bool deleteFolder (const juce::File& folder, bool moveToTrash) override;
    bool restoreFromXml (const juce::XmlElement* xml) override;
    std::unique_ptr<juce::XmlElement> createXml() const override;

    /** Rescans when any of the files is an existing directory. */
    void notificationFilesDidCreate (const juce::Array<juce::File>& files) override;

    /** Rescans when any of the files is a folder of the tree. */
    void notificationFilesDidDelete (const juce::Array<juce::File>& files) override;

    /** Rescans when the new file of any pair is an existing directory. */
    void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override;

    /** Files rewritten in place change no folder: nothing to do. */
    void notificationFilesDidChange (const juce::Array<juce::File>& files) override;

private:
    /** The node of folder in the tree, found by walking down from the library
        folders, or null.
    */
    FolderNode* findNode (const juce::File& folder) const;

    AppServices& services;
    juce::OwnedArray<FolderNode> libraryFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryRepositoryImpl)
};
