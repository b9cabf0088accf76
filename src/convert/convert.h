// The two conversions from the old numbering to the new one, carried out on
// the loaded line array. Each is entered with *succf TRUE, prints nothing of
// its own, and returns at once with *succf FALSE when a step fails.
#pragma once

#include "convert/outcome.h"
#include "textstore/textstore.h"

// Mill and wire files: the canned text block and the post processor menu.
void convert_mill_text(boolean* succf);

// Lathe files: the twelve blocks of the lathe block table.
void convert_lathe_text(boolean* succf);

// The same conversions, recording in *outcome what each step did.
void convert_mill_text(boolean* succf, conversion_outcome* outcome);
void convert_lathe_text(boolean* succf, conversion_outcome* outcome);
