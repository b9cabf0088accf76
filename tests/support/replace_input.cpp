/*
 * Takes the output steps in order under the given platform, each only while `ok` holds; the
 * fixture's rows end in LF, the expected file text in CR LF.
 */
#include "support/replace_input.h"

#include "output/output.h"

const std::string old_text = "614. \"Canned text:\"\r\n615. \"Text1\"\r\n";
const std::vector<std::string> new_rows = {"584. \"Canned text:\"\n", "585. \"Text1\"\n"};
const std::string new_text = "584. \"Canned text:\"\r\n585. \"Text1\"\r\n";

bool write_and_replace(const char* input, platform& used) {
  scoped_platform in_force(&used);
  boolean ok = TRUE;
  write_temp_file(temp_name, &ok);
  if (ok) rename_files(input, temp_name, &ok);
  if (ok) sync_names(input, temp_name, &ok);
  return ok != FALSE;
}
