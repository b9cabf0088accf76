// The exit status of a run, alike for the dialogue, option mode and the
// help and version texts.
#pragma once

enum class exit_status : int {
  // Every file was done, or needed nothing.
  success = 0,
  // A file failed (the dialogue: anything failed); checking or showing the
  // diff, a file needs a conversion.
  failure = 1,
  // A usage error, or no file found to work on; checking or showing the
  // diff, a file could not be read.
  trouble = 2,
};
