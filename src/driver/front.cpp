#include "driver/front.h"

#include "output/names.h"

namespace {

// What --help and -h print.
constexpr std::string_view usage_text =
    "Usage: polderix [TYPE [FILE]]\n"
    "Converts a post text file from the old numbering of its entries to the new one,\n"
    "in place.\n"
    "\n"
    "  TYPE  the post type: m or M (mill), w or W (wire), l or L (lathe)\n"
    "  FILE  the post text file; it is always taken with the extension .txt\n"
    "        (post, post.pst and post.txt all name post.txt)\n"
    "What is not given, or not accepted, is asked for once.\n"
    "\n"
    "The converted text is written to __temp__.tmp beside the input, the input\n"
    "keeps its old text under the extension .v5 (replacing an earlier .v5 file),\n"
    "and the converted text takes the input's name.\n"
    "\n"
    "A file already in the new numbering is left as it is.\n"
    "\n"
    "Exit status: 0 when the input was replaced or was already in the new\n"
    "numbering, 1 after any failure.\n"
    "\n"
    "  polderix --help     shows this text\n"
    "  polderix --version  shows the version\n"
    "\n"
    "A first argument that starts with -- selects option mode: many files, no\n"
    "dialogue, one line per file and a summary, failures on standard error.\n"
    "  polderix --type=T [--check|--diff|--stdout] [--quiet] [--] FILE|DIR...\n"
    "  polderix --restore [--quiet] [--] FILE...\n"
    "  --type=T   m, w or l (either case), or mill, wire, lathe\n"
    "  DIR        every *.txt and *.TXT file directly in it, in name order\n"
    "  (none)     convert each file in place, keeping its .v5 backup\n"
    "  --check    say what each conversion would do; touch nothing\n"
    "  --diff     print a unified diff of each file against its conversion\n"
    "  --stdout   print the converted text of one file as the file would hold it\n"
    "  --restore  give each file's .v5 backup its name back\n"
    "  --quiet    print only the failures\n"
    "Exit status: 0 when every file was converted or needed nothing, 1 when a file\n"
    "failed (--check, --diff: when a file needs a conversion), 2 on a usage error\n"
    "(--check, --diff: when a file could not be read).\n"
    "Examples:\n"
    "  polderix --type=l --check cam        which files of cam/ need converting\n"
    "  polderix --type=l --diff cam/lathe1  what the conversion would change\n"
    "  polderix --type=m cam                convert every mill file in cam/\n"
    "  polderix --restore cam/lathe1        give cam/lathe1.txt its old text back\n"
    "  find cam -type d -exec polderix --type=m {} +\n"
    "                                       cam/ and every directory below it\n"
    "  for d in cam/*/; do polderix --type=l --quiet \"$d\"; done\n"
    "\n"
    "The limits and the messages are described in the manual page polderix(1)\n"
    "and in the README.\n";

// What --version prints: the version, then the copyright and the licence.
constexpr std::string_view version_text =
    "polderix " POLDERIX_VERSION "\n" POLDERIX_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int answer_info(console& con, bool help) {
  put_out(con, help ? usage_text : version_text);
  if (!con.flush()) {
    tell_stdout_failure(con);
    return 1;
  }
  return 0;
}

void tell_stdout_failure(console& con) {
  put_err(con, "polderix: cannot write to standard output\n");
}

void put_out(console& con, std::string_view text) {
  con.out(text.data(), text.size());
}

void put_err(console& con, std::string_view text) {
  con.err(text.data(), text.size());
}

std::string rebuild_filename(std::string_view name, bool* has_base) {
  const path_parts parts = split_path(name);
  *has_base = !parts.file.empty();
  return parts.drive + parts.dir + parts.file + ".txt";
}

std::string settle_filename(files& fs, std::string_view name, bool* exists) {
  bool has_base = false;
  std::string fullname = rebuild_filename(name, &has_base);
  *exists = false;
  // A name without a base name, an empty answer among them, names no file,
  // whatever file ".txt" there may be.
  if (!has_base) return fullname;
  if (fs.exists(fullname)) {
    *exists = true;
    return fullname;
  }
  // Only a file system that tells the cases apart holds NAME.TXT without
  // NAME.txt. The name stays as rebuilt when neither exists.
  if (fs.names_fold_case()) return fullname;
  std::string upper = fullname.substr(0, fullname.size() - 4) + ".TXT";
  if (fs.exists(upper)) {
    *exists = true;
    return upper;
  }
  return fullname;
}
