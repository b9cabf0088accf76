// The programs that hold a file open, as the Restart Manager (rstrtmgr.dll)
// lists them, named for a message: "scanner.exe". Windows only.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <cstddef>
#include <functional>
#include <string>

// The full path of `name`, resolved as the system resolves it (against the
// current folder, or a drive's own current folder for "c:post.txt"); ""
// when it cannot be.
std::wstring full_path(const std::wstring& name);

// The full path of the executable of a running process, or "" when it
// cannot be opened or is another process by now (its start time differs).
using process_image_lookup = std::function<std::wstring(const RM_UNIQUE_PROCESS& process)>;

// The system's lookup: the process opened for limited queries.
std::wstring process_image(const RM_UNIQUE_PROCESS& process);

// The names of the programs in `list` (as RmGetList gives them) other than
// the process `self`: each one's executable's file name where `image`
// finds it, otherwise the name the Restart Manager gives it; each name
// once, in the list's order, joined by ", ". "" when no name is left.
std::string holder_names(const RM_PROCESS_INFO* list, std::size_t count, DWORD self,
                         const process_image_lookup& image);

// The programs that hold the file `path` open, other than this one, named
// as holder_names names them; "" where the Restart Manager is missing or
// tells nothing.
std::string file_holders(const std::wstring& path);
