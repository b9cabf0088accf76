// The whole program in-process, on a test console and a fault-injecting file
// layer over the system's own.
#pragma once

#include <string>
#include <vector>

#include "driver/front.h"
#include "support/fault_files.h"
#include "support/test_console.h"

// The parts of the system a test run is given: a test console, the
// system's files under a fault layer, and the system's interruptions.
struct test_env {
  test_console con;
  fault_files fs{native_files()};
  run_env env{con, fs, native_interrupts()};
};

// polderix_main with `args` after the program's name; returns its exit status.
int run_main(const run_env& env, std::vector<std::string> args);
