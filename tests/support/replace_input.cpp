#include "support/replace_input.h"

#include "output/output.h"
#include "support/fault_platform.h"

bool write_and_replace(const char* input, platform& used) {
  scoped_platform in_force(&used);
  boolean ok = TRUE;
  write_temp_file(&ok);
  if (ok) rename_files(input, &ok);
  return ok != FALSE;
}
