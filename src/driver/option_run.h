// The files of a call of option mode, as many at a time as it may hold
// open: each one loaded, converted and (converting) written to its
// temporary file, on several threads when converting or checking, its text
// then let go; then the files of each folder replaced together; then each
// result handed to the report, in the plan's order.
#pragma once

#include "driver/front.h"
#include "driver/option_args.h"
#include "driver/plan.h"
#include "driver/report.h"
#include "output/unified_diff.h"

// Runs every file of `plan`, and tells `tell` each result in turn and the
// progress as the files are started.
void run_files(const run_env& env, const option_args& args, const option_plan& plan,
               diff_colors colors, report& tell);
