#include "driver/driver.h"

#include <cstring>
#include <string>

#include "convert/convert.h"
#include "driver/options.h"
#include "output/output.h"
#include "platform/path_split.h"
#include "platform/platform.h"
#include "platform/print.h"

namespace {

// Capacity of the typed post-type answer, terminator included.
constexpr std::size_t tmpstr_size = 20;

// Light red, the banner's colour.
constexpr int banner_color = 12;

// Reads one answer after a prompt: the prompt is shown first, and the
// answer is followed by one empty line. End of input is an empty answer.
// The answer is read whole, but only its first `keep` characters are kept:
// enough to tell an answer too long for its buffer.
std::string read_answer(std::size_t keep) {
  plat().flush_all();
  std::string line;
  plat().stdin_read_line(line, keep);
  plat().flush_all();
  print_text("\n");
  return line;
}

// What --help and -h print.
constexpr const char* usage_text =
    "Usage: polderix [TYPE [FILE]]\n"
    "Converts a post text file from the old numbering of its entries to the new one,\n"
    "in place.\n"
    "\n"
    "  TYPE  the post type: m or M (mill), w or W (wire), l or L (lathe)\n"
    "  FILE  the post text file; it is always taken with the extension .txt\n"
    "        (post, post.pst and post.txt all name post.txt)\n"
    "What is not given, or not accepted, is asked for once.\n"
    "\n"
    "The converted text is written to __temp__.tmp in the current directory, the\n"
    "input keeps its old text under the extension .v5 (an earlier .v5 file is\n"
    "removed), and the converted text takes the input's name.\n"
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
constexpr const char* version_text =
    "polderix " POLDERIX_VERSION "\n" POLDERIX_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int answer_option(int argc, char** argv) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    print_text(usage_text);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    print_text(version_text);
  } else {
    return -1;
  }
  if (!plat().flush_all()) {
    tell_stdout_failure();
    return 1;
  }
  return 0;
}

void tell_stdout_failure() {
  constexpr char message[] = "polderix: cannot write to standard output\n";
  plat().stderr_write(message, sizeof message - 1);
}

bool take_filename(const char* name, char* fullname) {
  if (std::strlen(name) > static_cast<std::size_t>(name_max)) {
    print_text("File name too long.\n");
    return false;
  }
  std::strcpy(fullname, name);
  return true;
}

void check_ptype(const char* ptype_str, boolean* ptype, boolean* succf) {
  *succf = TRUE;
  if (std::strcmp(ptype_str, "m") == 0 || std::strcmp(ptype_str, "M") == 0 ||
      std::strcmp(ptype_str, "w") == 0 || std::strcmp(ptype_str, "W") == 0) {
    *ptype = TRUE;
  } else if (std::strcmp(ptype_str, "l") == 0 || std::strcmp(ptype_str, "L") == 0) {
    *ptype = FALSE;
  } else {
    print_text("Invalid post type.\n");
    *succf = FALSE;
  }
}

void prompt_ptype(boolean* ptype, boolean* succf) {
  print_text("Enter post type\n");
  print_text("m for mill, l for lathe, w for wire: ");
  const std::string tmpstr = read_answer(tmpstr_size);
  // An answer longer than its buffer can match no post type.
  check_ptype(tmpstr.size() < tmpstr_size ? tmpstr.c_str() : "", ptype, succf);
}

bool rebuild_filename(char* fullname) {
  static_assert(name_max <= path_max, "a name is split whole");
  path_parts parts;
  split_path(fullname, &parts);
  std::strcpy(fullname, parts.drive);
  std::strcat(fullname, parts.dir);
  std::strcat(fullname, parts.file);
  std::strcat(fullname, ".txt");
  return parts.file[0] != '\0';
}

void check_filename(char* fullname, boolean* succf) {
  // A name without a base name, an empty answer among them, names no file,
  // whatever file ".txt" there may be.
  const bool has_base = rebuild_filename(fullname);
  const std::size_t ext_at = std::strlen(fullname) - 4;
  if (!has_base) {
    *succf = FALSE;
    return;
  }
  if (plat().file_exists(fullname)) {
    *succf = TRUE;
    return;
  }
  // Only a file system that tells the cases apart holds NAME.TXT without
  // NAME.txt. The name stays as rebuilt when neither exists.
  if (plat().names_fold_case()) {
    *succf = FALSE;
    return;
  }
  std::strcpy(fullname + ext_at, ".TXT");
  *succf = plat().file_exists(fullname) ? TRUE : FALSE;
  if (!*succf) std::strcpy(fullname + ext_at, ".txt");
}

void prompt_filename(char* fullname, boolean* succf) {
  print_text("Enter post text file name: ");
  const std::string answer = read_answer(static_cast<std::size_t>(name_max) + 1);
  if (!take_filename(answer.c_str(), fullname)) {
    *succf = FALSE;
    return;
  }
  check_filename(fullname, succf);
}

void get_args(int argc, char** argv, boolean* ptype, char* fullname, boolean* succf) {
  if (argc == 2 || argc == 3) {
    check_ptype(argv[1], ptype, succf);
    if (!*succf) {
      prompt_ptype(ptype, succf);
      if (!*succf) return;
    }
    if (argc == 2) {
      prompt_filename(fullname, succf);
      return;
    }
    if (take_filename(argv[2], fullname)) {
      check_filename(fullname, succf);
      if (*succf) return;
    }
    prompt_filename(fullname, succf);
    return;
  }
  prompt_ptype(ptype, succf);
  if (!*succf) return;
  prompt_filename(fullname, succf);
}

int polderix_main(int argc, char** argv) {
  boolean succf = FALSE;
  boolean ptype = TRUE;
  fstring fullname = {};

  // Help and version leave the screen as it is.
  const int option_status = answer_option(argc, argv);
  if (option_status >= 0) return option_status;
  if (in_option_mode(argc, argv)) return run_option_mode(argc, argv);

  // From the banner's colour on, an interruption has something to undo.
  plat().interrupts_install();
  plat().console_clear();
  plat().console_set_color(banner_color);
  plat().console_write(" POLDERIX Utility\n\r");
  plat().console_write("------------------\n\r");
  plat().console_reset_color();

  get_args(argc, argv, &ptype, fullname, &succf);
  if (succf) read_text(fullname, &succf);
  conversion_outcome outcome;
  if (succf) {
    if (ptype) {
      convert_mill_text(&succf, &outcome);
    } else {
      convert_lathe_text(&succf, &outcome);
    }
  }
  // A file that the conversion leaves as it was loaded is not replaced: a
  // second run must not cost the backup of the first.
  if (succf && !outcome.changed) {
    print_format("Already in the new numbering: %s\n", fullname);
    release_txt();
    plat().flush_all();
    return 0;
  }
  if (succf) write_temp_file(temp_name, &succf);
  if (succf) rename_files(fullname, temp_name, &succf);
  if (succf) sync_names(fullname, temp_name, &succf);

  release_txt();
  plat().flush_all();
  return succf ? 0 : 1;
}
