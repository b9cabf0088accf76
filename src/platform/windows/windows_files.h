// The Windows file layer with the clock it waits out holds on: native_files()
// waits on the steady clock; a test gives a clock of its own and follows
// the waits without sleeping. Windows only.
#pragma once

#include <memory>

#include "platform/files.h"
#include "platform/hold_wait.h"

// A file layer of its own (its own list of held inputs) that waits on
// `clock`, which must outlive it.
std::unique_ptr<files> make_windows_files(wait_clock& clock);
