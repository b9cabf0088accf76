// The whole program in-process, on the platform layer in force.
#pragma once

#include <string>
#include <vector>

// polderix_main with `args` after the program's name; returns its exit status.
int run_main(std::vector<std::string> args);
