// The names of the current directory that the names in a diff's headers
// are made relative to.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"

// The system's name of the current directory, then the shell's ($PWD) where
// that is another absolute name of the same directory (one through a link),
// so that a name typed from either is taken as below it. Empty when the
// system cannot tell the current directory.
std::vector<std::string> current_dir_names(files& fs, console& con);
