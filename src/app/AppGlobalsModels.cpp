// The models' constructors that take the application's globals: each hands
// on the part of the globals that its model uses, so that the models
// themselves never see a window.

#include "app/AppGlobals.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "library/FileListModelImpl.h"
#include "library/LibraryRepositoryImpl.h"
#include "playback/WaveCutListPlayerImpl.h"

LibraryRepositoryImpl::LibraryRepositoryImpl (AppGlobals& globals)
    : LibraryRepositoryImpl (globals.services)
{
}

FileListModelImpl::FileListModelImpl (AppGlobals& globals)
    : FileListModelImpl (globals.services)
{
}

WaveCutListDocumentImpl::WaveCutListDocumentImpl (AppGlobals& globals)
    : WaveCutListDocumentImpl (globals.services, globals.ui)
{
}

WaveCutListPlayerImpl::WaveCutListPlayerImpl (AppGlobals& globals, WaveCutListDocument& doc)
    : WaveCutListPlayerImpl (globals.services, globals.audioDeviceManager, doc)
{
}
