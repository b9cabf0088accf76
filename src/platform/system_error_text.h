// The system's own description of one of its error codes; each system's
// file layer defines it, and error_text adds the program's own codes.
#pragma once

#include <string>

// The description of the system's error `code` (positive, or 0).
std::string system_error_text(int code);
