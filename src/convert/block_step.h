// One step of a conversion: one menu block of a table brought into the new
// numbering.
#pragma once

#include "convert/block_tables.h"
#include "textstore/textstore.h"

// A block found under one of its old first numbers is renumbered where it
// stands and then moved in front of the insertion row of its new first
// number; a missing one is inserted there with its default lines (unless the
// table row says to leave a block present under its new first number alone).
// Prints nothing of its own; returns at once with *succf FALSE when a call
// fails.
void convert_block(const menu_block& block, boolean* succf);
