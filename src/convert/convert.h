// The two conversions from the old numbering to the new one: functions on a
// post text that return what they did, block by block. They print nothing and
// call no system function. A conversion that changes a text is final, or it
// fails: its result converted once more would stay as it is, or it is
// refused as not_final, so that a second run never converts a file again.
#pragma once

#include "convert/outcome.h"
#include "convert/post_type.h"
#include "textstore/post_text.h"

// Mill and wire files: the canned text block and the post processor menu.
conversion_outcome convert_mill_text(post_text& text);

// Lathe files: the twelve blocks of the lathe block table.
conversion_outcome convert_lathe_text(post_text& text);

// The conversion of `type`.
conversion_outcome convert_text(post_text& text, post_type type);

// The post type the rows tell: a file that holds the old or new first number
// of a block of one type's table (other than the post processor menu, which
// has no old form and is in both) and none of the other's. Empty when they
// tell neither or both.
std::optional<post_type> tell_post_type(const post_text& text);
