// The dialogue: the banner, the post type and the file name from the command
// line or asked for once each, then the conversion of that one file in place.
// It prints every message of its run, and nothing else does.
#pragma once

#include <string>

#include "driver/front.h"
#include "textstore/failure.h"

// Runs the dialogue: success when the input was replaced or was already in
// the new numbering, failure after every failure.
exit_status run_dialogue(const run_env& env, int argc, char** argv);

// The dialogue's message for a failure, its line end included ("" for a
// failure the dialogue does not tell).
std::string dialogue_message(const failure& fail);
