#pragma once

/**
    Every key of "settings.xml". Each reader passes the default listed beside
    its key; a key that is absent takes that default.
*/
namespace SettingsKeys
{
    inline constexpr const char* colourScheme = "ColourScheme";                       // int, 0
    inline constexpr const char* deviceState = "DeviceState";                         // XML, none
    inline constexpr const char* keyMappingSet = "KeyMappingSet";                     // XML, none
    inline constexpr const char* mainWindowState = "MainWindowState";                 // string, ""
    inline constexpr const char* folderTreePaneDepth = "FolderTreePaneDepth";         // int, -1
    inline constexpr const char* audioPlayerDrawerDepth = "AudioPlayerDrawerDepth";   // int, -1
    inline constexpr const char* appSetupWindowState = "AppSetupWindowState";         // string, ""
    inline constexpr const char* appSetupWindowLastTab = "AppSetupWindowLastTab";     // int, -1
    inline constexpr const char* library = "Library";                                 // XML, none
    inline constexpr const char* folderTreePaneState = "FolderTreePaneState";         // XML, none
    inline constexpr const char* fileListSortOrder = "FileListSortOrder";             // string, ""
    inline constexpr const char* fileListFilterHistory = "FileListFilterHistory";     // string, ""
    inline constexpr const char* fileListShowUnsupportedFiles = "FileListShowUnsupportedFiles"; // bool, false
    inline constexpr const char* fileListRecurseSubfolders = "FileListRecurseSubfolders";       // bool, false
    inline constexpr const char* fileListHandleMultiMono = "FileListHandleMultiMono";           // bool, true
    inline constexpr const char* fileListShowFilterBar = "FileListShowFilterBar";     // bool, true
    inline constexpr const char* fileListShowRenameBar = "FileListShowRenameBar";     // bool, true
    inline constexpr const char* fileListColumnState = "FileListColumnState";         // string, ""
    inline constexpr const char* playerLoop = "PlayerLoop";                           // bool, true
    inline constexpr const char* playerSelectMode = "PlayerSelectMode";               // int, 0
    inline constexpr const char* playerGain = "PlayerGain";                           // double, written only
    inline constexpr const char* mixerWindowState = "MixerWindowState";               // string, ""
    inline constexpr const char* normalization = "Normalization";                     // string, ""
}
