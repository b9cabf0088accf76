// What became of one file of a call in option mode, as a value: the run
// makes it, the report tells it.
#pragma once

#include <string>

// The outcome of one file.
enum class outcome {
  done,       // converted, restored, printed or diffed; or, checking, needs a conversion
  unchanged,  // already in the new numbering
  failed,     // `failure` says why
  skipped     // no post text file (found in a folder, or named: `failure` says why)
};

// One file's result.
struct file_result {
  std::string name;
  outcome what = outcome::failed;  // what became of it
  std::string type;                // "mill" or "lathe", once told (converted, unchanged, checked)
  std::string blocks;              // checking: what the conversion would do ("1 block inserted")
  std::string failure;             // failed, or skipped when named: option mode's words for why
};
