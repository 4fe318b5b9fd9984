#pragma once

#include <string>
#include <vector>

// Shows a file in the desktop's file manager with the file selected, the way
// the history and record windows offer "open local folder". It asks the file
// manager over D-Bus (org.freedesktop.FileManager1.ShowItems, through
// `gdbus`); when nothing answers, it opens the file's folder with `xdg-open`.
// A "\" in the path is taken as "/". Returns at once; the work runs on a
// thread of its own so a slow session bus never stalls the UI thread.
void ShowInFolder(std::wstring path);

enum class ShowInFolderResult { kFileManager, kOpenedFolder, kFailed };

// The same work on the calling thread, reporting which way it went.
ShowInFolderResult ShowInFolderAndWait(const std::wstring& path);

// As ShowInFolder, for several files of one folder, all of them selected;
// without a file manager the first one's folder is opened.
void ShowItemsInFolder(std::vector<std::wstring> paths);
ShowInFolderResult ShowItemsInFolderAndWait(const std::vector<std::wstring>& paths);

// "file://" and the absolute path, every byte but unreserved ones and "/"
// percent-encoded, so the URI is also safe inside a quoted D-Bus argument.
std::string MakeFileUri(const std::string& path);
