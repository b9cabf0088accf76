#include "convert/convert.h"

// Not built yet: both leave the rows as loaded.
void convert_mill_text(boolean* /*succf*/) {}
void convert_lathe_text(boolean* /*succf*/) {}
