#include "driver/front.h"

#include <utility>

#include "output/names.h"

namespace {

// The command lines of option mode, as the usage and a usage error show
// them.
constexpr std::string_view option_synopsis =
    "Usage: polderix [-t T] [-c|-d|--stdout] [-r] [-f] [-l [-0]] [-q] [--no-backup] [--] "
    "FILE|DIR|-...\n"
    "       polderix --restore [-r] [-l [-0]] [-q] [--] FILE|DIR...\n";

// What --help and -h print after the command lines of option mode: what the
// program does, and the shop's four steps as the system's shell writes them.
#ifdef _WIN32
constexpr std::string_view usage_start =
    "       polderix [TYPE [FILE]]\n"
    "Converts post text files from the old numbering of their entries to the new\n"
    "one, in place, keeping the old text of each as NAME.v5.\n"
    "\n"
    "A shop's whole tree, in four steps, in the folder of polderix.exe (or with\n"
    "that folder on the PATH, polderix for .\\polderix.exe):\n"
    "  .\\polderix.exe -rc C:\\CAM            check: which files need converting\n"
    "  .\\polderix.exe -rd C:\\CAM > cam.diff preview: the changes, as a diff\n"
    "  .\\polderix.exe -r C:\\CAM             convert them, each keeping its .v5\n"
    "  .\\polderix.exe --restore -r C:\\CAM   undo: give every file its .v5 text back\n"
    "\n";
#else
constexpr std::string_view usage_start =
    "       polderix [TYPE [FILE]]\n"
    "Converts post text files from the old numbering of their entries to the new\n"
    "one, in place, keeping the old text of each as NAME.v5.\n"
    "\n"
    "A shop's whole tree, in four steps:\n"
    "  polderix -rc cam          check: which files of cam/ and below need converting\n"
    "  polderix -rd cam | less   preview: the changes, as a diff that applies\n"
    "  polderix -r cam           convert them, each keeping its .v5 backup\n"
    "  polderix --restore -r cam undo: give every file its .v5 text back\n"
    "\n";
#endif

// What --help and -h print of the options and the dialogue, alike on every
// system.
constexpr std::string_view usage_rest =
    "Option mode: many files, no dialogue, one line per file and a summary,\n"
    "failures on standard error. A first argument that starts with \"-\", or\n"
    "names a .txt file, or a folder with an option after it, selects it.\n"
    "  FILE       a post text file, named exactly (post and post.pst name post.txt);\n"
    "             one that is none is skipped and told\n"
    "  DIR        the post text files among its *.txt and *.TXT files, in path\n"
    "             order; other files are skipped and counted\n"
    "  -          standard input to standard output (alone, or with --stdout,\n"
    "             --check or --diff)\n"
    "  -t, --type=T  m, w or l (either case), or mill, wire, lathe; without it,\n"
    "             each file's type is told from its blocks\n"
    "  -c, --check   say what each conversion would do; touch nothing\n"
    "  -d, --diff    print a diff that git apply and patch -p1 apply\n"
    "  --color[=WHEN]  colour the diff: auto (on a terminal, unless NO_COLOR is\n"
    "             set), always or never\n"
    "  --stdout   print the converted text of one file as the file would hold it\n"
    "  --restore  give each file's .v5 backup its name back\n"
    "  -r, --recursive  folders' subfolders too (not .folders, not links)\n"
    "  -f, --force   convert a named file that is no post text file\n"
    "  -l, --list    only the names of the files converted (or to convert)\n"
    "  -0, --null    end each name of the list with a NUL, for xargs -0\n"
    "  -q, --quiet   print only the failures\n"
    "  --no-backup   keep no .v5 backup (files kept in version control)\n"
    "  --no-ignore   take from folders the files git ignores too\n"
    "  --allow-none  finding no post text file is no failure (for hooks that name\n"
    "             every staged .txt file)\n"
    "  --stdin-filename=NAME  the name of standard input in messages and diff\n"
    "             headers, and where its settings file is looked for\n"
    "  -h, --help    show this text; -V, --version  show the version\n"
    "Exit status: 0 when every file was converted or needed nothing, 1 when a file\n"
    "failed (--check, --diff: when a file needs a conversion), 2 on a usage error,\n"
    "when no post text file was found (--check, --diff: or could not be read).\n"
    "\n"
    "Settings: the nearest .polderix in a file's folder or above it (up to the\n"
    "root of its git work tree) holds lines of KEY = VALUE, # for comments:\n"
    "  type = mill|wire|lathe  the type of the files at and below it (--type wins)\n"
    "  exclude = PATTERN...    names and paths to leave out of folders (*, ?, [..])\n"
    "In a git work tree, folders also leave out what git ignores. A file named\n"
    "is always taken.\n"
    "\n"
    "The dialogue (any other command line: a post type first, or nothing):\n"
    "  TYPE  the post type: m or M (mill), w or W (wire), l or L (lathe)\n"
    "  FILE  the post text file; it is always taken with the extension .txt\n"
    "        (post, post.pst and post.txt all name post.txt)\n"
    "What is not given, or not accepted, is asked for once. The converted text is\n"
    "written to __temp__.tmp beside the input, the input keeps its old text under\n"
    "the extension .v5 (replacing an earlier .v5 file), and the converted text\n"
    "takes the input's name. A file already in the new numbering is left as it\n"
    "is; one that is no post text file, or of the other type, is refused.\n"
    "Exit status: 0 when the input was replaced or was already in the new\n"
    "numbering, 1 after any failure.\n"
    "\n";

// What --help and -h print last: where to read on.
#ifdef _WIN32
constexpr std::string_view usage_end =
    "Drop files or folders (with their subfolders) on convert.cmd (the type told\n"
    "per file), convert-mill.cmd or convert-lathe.cmd to convert them, on\n"
    "check.cmd to see what needs converting, on restore.cmd to undo.\n"
    "polderix /? shows this text too. The limits and the messages are described\n"
    "in README.txt, beside polderix.exe.\n";
#else
constexpr std::string_view usage_end =
    "The limits and the messages are described in the manual page polderix(1)\n"
    "and in the README.\n";
#endif

// What --version prints: the version, then the copyright and the licence.
constexpr std::string_view version_text =
    "polderix " POLDERIX_VERSION "\n" POLDERIX_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The name rebuilt as its drive, directory and base name with ".txt" in
// place of its extension; *has_base tells whether it has a base name.
std::string rebuild_filename(std::string_view name, bool* has_base) {
  const path_parts parts = split_path(name);
  *has_base = !parts.file.empty();
  // No separator is added between the parts, so the directory part has to carry its own trailing
  // one.
  return parts.drive + parts.dir + parts.file + ".txt";
}

}  // namespace

exit_status answer_info(console& con, bool help) {
  if (help) {
    put_out(con, option_synopsis);
    put_out(con, usage_start);
    put_out(con, usage_rest);
    put_out(con, usage_end);
  } else {
    put_out(con, version_text);
  }
  if (!con.flush()) {
    tell_stdout_failure(con);
    return exit_status::failure;
  }
  return exit_status::success;
}

exit_status tell_usage_error(console& con, const std::string& what) {
  put_err(con, "polderix: " + what + "\n" + std::string(option_synopsis) +
                   "Try 'polderix --help' for more.\n");
  con.flush();
  return exit_status::trouble;
}

bool colors_allowed(console& con) {
  const char* no_color = con.env("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

void tell_stdout_failure(console& con) {
  put_err(con, "polderix: cannot write to standard output\n");
}

void tell_recovery(console& con, const std::vector<recovery_note>& notes) {
  for (const recovery_note& note : notes)
    put_err(con, "polderix: " + note.path + ": " + note.why + "\n");
}

void put_out(console& con, std::string_view text) {
  // Pointer and length go together, so the text needs no terminating NUL, and a NUL inside it does
  // not cut it short.
  con.out(text.data(), text.size());
}

void put_err(console& con, std::string_view text) {
  con.err(text.data(), text.size());
}

std::string existing_txt_name(files& fs, std::string txt_name, bool* exists) {
  *exists = fs.exists(txt_name);
  // Only a file system that tells the cases apart holds NAME.TXT without
  // NAME.txt. The name stays as given when neither exists.
  if (*exists || fs.names_fold_case()) return txt_name;
  std::string upper = txt_name.substr(0, txt_name.size() - 4) + ".TXT";
  if (!fs.exists(upper)) return txt_name;
  *exists = true;
  return upper;
}

std::string txt_file_for(files& fs, std::string_view name, bool* exists) {
  bool has_base = false;
  std::string fullname = rebuild_filename(name, &has_base);
  *exists = false;
  // A name without a base name, an empty answer among them, names no file,
  // whatever file ".txt" there may be.
  if (!has_base) return fullname;
  return existing_txt_name(fs, std::move(fullname), exists);
}
