// The output steps of a run, as the driver takes them, and the fixture that the
// output tests of both systems share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"
#include "support/store_rows.h"

// With `used` in force, writes the rows to the temporary file and, when that
// succeeded, replaces `input` with it. Returns whether both succeeded.
bool write_and_replace(const char* input, platform& used);

// An input's old text, the converted rows, and the text they are written as.
extern const std::string old_text;
extern const std::vector<std::string> new_rows;
extern const std::string new_text;

// A scratch directory as the current one, a line array released afterwards,
// and a fault platform over the system's own.
class output_fixture : public ::testing::Test {
 protected:
  // Writes the rows and replaces `input` through `faults`.
  bool replace(const char* input) { return write_and_replace(input, faults); }
  // The same through another platform.
  static bool replace(const char* input, fault_platform& used) {
    return write_and_replace(input, used);
  }

  store_guard guard;
  scratch_dir dir;
  fault_platform faults{native_platform()};
};
