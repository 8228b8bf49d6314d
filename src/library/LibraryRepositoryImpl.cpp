#include "library/LibraryRepositoryImpl.h"

#include "library/FileTrash.h"
#include "app/SettingsKeys.h"

#include <cstdlib>

namespace
{
    const char* const rootTag = "FolderTreeList";
    const char* const pathTag = "Path";

    // The folder's path with every symbolic link resolved, or its own path
    // when it cannot be resolved (it does not exist, or is not readable).
    juce::String canonicalPath (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();

        if (char* resolved = ::realpath (path.toRawUTF8(), nullptr))
        {
            const auto canonical = juce::String::fromUTF8 (resolved);
            std::free (resolved);
            return canonical;
        }

        return path;
    }

    // The position after every node whose name is not greater than name, in
    // the natural, case-insensitive order of the children: a name equal to
    // existing ones goes after them.
    int upperBoundOfName (const juce::OwnedArray<FolderNode>& nodes, const juce::String& name)
    {
        int low = 0;
        int high = nodes.size();

        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (name.compareNatural (nodes.getUnchecked (middle)->folder.getFileName(), false) < 0)
                high = middle;
            else
                low = middle + 1;
        }

        return low;
    }

    // Fills in the node's children from the disk, depth first. branch holds
    // the canonical paths of the node and its ancestors: a directory that
    // leads back onto the branch (a link to a folder above it) is left out,
    // so that link cycles end.
    void scanChildren (FolderNode& node, juce::StringArray& branch)
    {
        const auto directories = node.folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles,
                                                             false, "*");

        for (const auto& directory : directories)
        {
            const auto canonical = canonicalPath (directory);

            if (branch.contains (canonical))
                continue;

            auto child = std::make_unique<FolderNode>();
            child->parent = &node;
            child->folder = directory;

            branch.add (canonical);
            scanChildren (*child, branch);
            branch.remove (branch.size() - 1);

            node.children.insert (upperBoundOfName (node.children, directory.getFileName()), child.release());
        }
    }

    // A library folder's node with its complete tree. A folder that does not
    // exist or cannot be read gives a node without children.
    std::unique_ptr<FolderNode> scanFolder (const juce::File& folder)
    {
        auto node = std::make_unique<FolderNode>();
        node->folder = folder;

        juce::StringArray branch { canonicalPath (folder) };
        scanChildren (*node, branch);
        return node;
    }

    // The folder named name directly inside parent, or an invalid file when
    // name is not a single folder name ("", ".", "..", or one holding a "/").
    // Unlike File::getChildFile, a name starting with "~" stays a name.
    juce::File subfolderNamed (const juce::File& parent, const juce::String& name)
    {
        if (name.isEmpty() || name == "." || name == ".." || name.containsChar (juce::File::getSeparatorChar()))
            return {};

        return juce::File (juce::File::addTrailingSeparator (parent.getFullPathName()) + name);
    }
}

//==============================================================================
LibraryRepositoryImpl::LibraryRepositoryImpl (AppServices& appServices)
    : services (appServices)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto saved = services.settings.getXmlValue (SettingsKeys::library))
        restoreFromXml (saved.get());

    services.notificationCenter.addListener (this);
}

LibraryRepositoryImpl::~LibraryRepositoryImpl()
{
    JUCE_ASSERT_MESSAGE_THREAD

    services.notificationCenter.removeListener (this);

    if (const auto xml = createXml())
        services.settings.setValue (SettingsKeys::library, xml.get());

    libraryFolders.clear();
}

//==============================================================================
const juce::OwnedArray<FolderNode>& LibraryRepositoryImpl::getLibraryFolders() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return libraryFolders;
}

void LibraryRepositoryImpl::clearLibraryFolders()
{
    JUCE_ASSERT_MESSAGE_THREAD

    libraryFolders.clear();
    sendChangeMessage();
}

void LibraryRepositoryImpl::rescan()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Array<juce::File> folders;

    for (const auto* node : libraryFolders)
        folders.addIfNotAlreadyThere (node->folder);

    libraryFolders.clear();

    for (const auto& folder : folders)
        libraryFolders.add (scanFolder (folder).release());

    sendChangeMessage();
}

bool LibraryRepositoryImpl::canAddLibraryFolder (const juce::File& folder, juce::String* errorMessage) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto* node : libraryFolders)
    {
        if (node->folder == folder)
        {
            if (errorMessage != nullptr)
                *errorMessage = "The given folder already exists in the library.";

            return false;
        }

        if (folder.isAChildOf (node->folder) || node->folder.isAChildOf (folder))
        {
            if (errorMessage != nullptr)
                *errorMessage = "The given folder conflicts with an existing folder in the library.";

            return false;
        }
    }

    return true;
}

bool LibraryRepositoryImpl::addLibraryFolder (const juce::File& folder, juce::String* errorMessage)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! canAddLibraryFolder (folder, errorMessage) || containsLibraryFolder (folder))
        return false;

    libraryFolders.add (scanFolder (folder).release());
    sendChangeMessage();
    return true;
}

bool LibraryRepositoryImpl::removeLibraryFolder (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto index = indexOfLibraryFolder (folder);

    if (index < 0)
        return false;

    libraryFolders.remove (index);
    sendChangeMessage();
    return true;
}

bool LibraryRepositoryImpl::moveLibraryFolder (int fromIndex, int toIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! juce::isPositiveAndBelow (fromIndex, libraryFolders.size())
        || ! juce::isPositiveAndBelow (toIndex, libraryFolders.size()))
        return false;

    if (fromIndex != toIndex)
        libraryFolders.move (fromIndex, toIndex);

    sendChangeMessage();
    return true;
}

bool LibraryRepositoryImpl::containsLibraryFolder (const juce::File& folder) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return indexOfLibraryFolder (folder) >= 0;
}

int LibraryRepositoryImpl::indexOfLibraryFolder (const juce::File& folder) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (int i = 0; i < libraryFolders.size(); ++i)
        if (libraryFolders.getUnchecked (i)->folder == folder)
            return i;

    return -1;
}

//==============================================================================
bool LibraryRepositoryImpl::createFolder (const juce::File& parent, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (findNode (parent) == nullptr)
        return false;

    const auto newFolder = subfolderNamed (parent, name);

    if (newFolder == juce::File() || ! newFolder.createDirectory().wasOk())
        return false;

    // The tree follows through this repository's own handling of the
    // announcement, before the announcement returns.
    services.notificationCenter.notifyFilesDidCreate ({ newFolder });
    return true;
}

bool LibraryRepositoryImpl::renameFolder (const juce::File& folder, const juce::File& newFolder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Renaming never moves a folder elsewhere.
    if (folder.getParentDirectory() != newFolder.getParentDirectory())
        return false;

    if (findNode (folder) == nullptr)
        return false;

    // File::moveFileTo would first delete what is in the way; nothing is
    // ever renamed onto an existing name, not even onto a dangling link.
    if (newFolder.exists() || newFolder.isSymbolicLink())
        return false;

    if (! folder.moveFileTo (newFolder))
        return false;

    services.notificationCenter.notifyFilesDidRename ({ FileRenamePair { folder, newFolder } });
    return true;
}

bool LibraryRepositoryImpl::deleteFolder (const juce::File& folder, bool moveToTrash)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (findNode (folder) == nullptr || ! folder.exists())
        return false;

    // Deleting leaves the targets of links inside the folder alone; a folder
    // that is itself a link loses only the link.
    const auto done = moveToTrash ? moveFileToTrash (folder).wasOk()
                                  : folder.deleteRecursively (false);

    if (! done)
        return false;

    services.notificationCenter.notifyFilesDidDelete ({ folder });
    return true;
}

//==============================================================================
bool LibraryRepositoryImpl::restoreFromXml (const juce::XmlElement* xml)
{
    JUCE_ASSERT_MESSAGE_THREAD

    clearLibraryFolders();

    if (xml != nullptr)
    {
        for (const auto* pathElement : xml->getChildWithTagNameIterator (pathTag))
        {
            const auto path = pathElement->getAllSubText();

            // An entry that is no absolute path (an empty one, in a settings
            // file edited by hand) names no folder.
            if (! juce::File::isAbsolutePath (path))
                continue;

            addLibraryFolder (juce::File (path), nullptr);
        }
    }

    sendChangeMessage();
    return true;
}

std::unique_ptr<juce::XmlElement> LibraryRepositoryImpl::createXml() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto xml = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto* node : libraryFolders)
        xml->createNewChildElement (pathTag)->addTextElement (node->folder.getFullPathName());

    return xml;
}

//==============================================================================
void LibraryRepositoryImpl::notificationFilesDidCreate (const juce::Array<juce::File>& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& file : files)
    {
        if (file.isDirectory())
        {
            rescan();
            return;
        }
    }
}

void LibraryRepositoryImpl::notificationFilesDidDelete (const juce::Array<juce::File>& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& file : files)
    {
        if (findNode (file) != nullptr)
        {
            rescan();
            return;
        }
    }
}

void LibraryRepositoryImpl::notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& pair : pairs)
    {
        if (pair.newFile.isDirectory())
        {
            rescan();
            return;
        }
    }
}

void LibraryRepositoryImpl::notificationFilesDidChange (const juce::Array<juce::File>&)
{
}

//==============================================================================
FolderNode* LibraryRepositoryImpl::findNode (const juce::File& folder) const
{
    const auto* nodes = &libraryFolders;

    for (;;)
    {
        const juce::OwnedArray<FolderNode>* inside = nullptr;

        for (auto* node : *nodes)
        {
            if (node->folder == folder)
                return node;

            if (folder.isAChildOf (node->folder))
            {
                inside = &node->children;
                break;
            }
        }

        if (inside == nullptr)
            return nullptr;

        nodes = inside;
    }
}
