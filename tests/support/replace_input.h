// The output steps of a run, as the driver takes them, for tests.
#pragma once

#include "platform/platform.h"

// With `used` in force, writes the rows to the temporary file and, when that
// succeeded, replaces `input` with it. Returns whether both succeeded.
bool write_and_replace(const char* input, platform& used);
