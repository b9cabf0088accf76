#include "driver/dialogue.h"

#include <optional>
#include <string>

#include "convert/convert.h"
#include "output/names.h"
#include "replace/replace.h"
#include "textstore/read_text.h"

namespace {

// Capacity of the typed post-type answer: a longer answer names no type.
constexpr std::size_t tmpstr_size = 20;

// The most characters of an answer that are read: an endless line ends
// there, as an answer too long for anything.
constexpr std::size_t answer_bound = 4096;

// Light red, the banner's colour.
constexpr int banner_color = 12;

// The dialogue of one run.
class dialogue {
 public:
  explicit dialogue(const run_env& env) : env_(env) {}

  // Takes the post type and the file name from the arguments or by asking;
  // false when either is missing at the end.
  bool get_args(int argc, char** argv) {
    if (argc == 2 || argc == 3) {
      if (!check_ptype(argv[1]) && !prompt_ptype()) return false;
      if (argc == 2) return prompt_filename();
      if (take_filename(argv[2]) && check_filename(argv[2])) return true;
      return prompt_filename();
    }
    return prompt_ptype() && prompt_filename();
  }

  // The conversion of the file taken, from its reading to the synced names.
  bool convert() {
    // What killed runs left in the folder is put right before the file is
    // read: its old text may be among it.
    tell_recovery(env_.con, recover_folder(env_.fs, dir_of(fullname_)));
    loaded_text loaded;
    if (!tell(read_text(env_.fs, fullname_, &loaded))) return false;
    // A file that is no post text file, or one of the other type, is left as
    // it is: converted wrongly and then rightly, it would lose its original.
    if (!is_post_text(loaded.text)) {
      print("Not a post text file: " + fullname_ + "\n");
      return false;
    }
    if (const std::optional<post_type> told = tell_post_type(loaded.text); told && *told != type_) {
      print(std::string(*told == post_type::lathe ? "Looks like a lathe post text file: "
                                                  : "Looks like a mill post text file: ") +
            fullname_ + "\n");
      return false;
    }
    conversion_outcome outcome = convert_text(loaded.text, type_);
    outcome.fail.path = fullname_;
    if (!tell(outcome.fail)) return false;
    // A file that the conversion leaves as it was loaded is not replaced: a
    // second run must not cost the backup of the first.
    if (!outcome.changed) {
      print("Already in the new numbering: " + fullname_ + "\n");
      return true;
    }
    const replace_env out{env_.fs, env_.intr};
    replace_options options;
    options.dialogue_temp = true;
    return tell(replace_input(out, options, fullname_, &loaded, loaded.text));
  }

 private:
  void print(std::string_view text) { put_out(env_.con, text); }

  // Prints the message of a failure; true when there is none.
  bool tell(const failure& fail) {
    if (!fail) return true;
    print(dialogue_message(fail));
    return false;
  }

  // Reads one answer after a prompt: the prompt is shown first, and the
  // answer is followed by one empty line. End of input is an empty answer.
  // Only the first `keep` characters are kept: enough to tell an answer too
  // long for its use.
  std::string read_answer(std::size_t keep) {
    env_.con.flush();
    std::string line;
    env_.con.read_line(line, keep, answer_bound);
    env_.con.flush();
    print("\n");
    return line;
  }

  // Checks one post-type string; prints "Invalid post type." when it is none.
  bool check_ptype(std::string_view answer) {
    const std::optional<post_type> type = parse_post_type(answer, false);
    if (!type) {
      print("Invalid post type.\n");
      return false;
    }
    type_ = *type;
    return true;
  }

  // Asks once for the post type and checks the answer.
  bool prompt_ptype() {
    print("Enter post type\n");
    print("m for mill, l for lathe, w for wire: ");
    const std::string answer = read_answer(tmpstr_size);
    // An answer longer than its buffer can match no post type.
    return check_ptype(answer.size() < tmpstr_size ? std::string_view(answer) : "");
  }

  // Whether a name fits; prints "File name too long." when it does not.
  bool take_filename(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(name_max)) {
      print("File name too long.\n");
      return false;
    }
    return true;
  }

  // Takes the post text file a name stands for; whether it exists.
  bool check_filename(std::string_view name) {
    bool exists = false;
    fullname_ = txt_file_for(env_.fs, name, &exists);
    return exists;
  }

  // Asks once for the file name and checks it.
  bool prompt_filename() {
    print("Enter post text file name: ");
    const std::string answer = read_answer(static_cast<std::size_t>(name_max) + 1);
    return take_filename(answer) && check_filename(answer);
  }

  const run_env& env_;
  post_type type_ = post_type::mill;
  std::string fullname_;
};

}  // namespace

std::string dialogue_message(const failure& fail) {
  const std::string& path = fail.path;
  switch (fail.kind) {
    case failure_kind::none:
      return "";
    case failure_kind::open_input:
      return "Cannot open text file: " + path + "\n";
    case failure_kind::read_input:
      return "Cannot read text file: " + path + "\n";
    case failure_kind::line_too_long:
      return "Line " + std::to_string(fail.number) + " too long in text file: " + path + "\n";
    case failure_kind::line_nul:
      return "Line " + std::to_string(fail.number) +
             " holds a NUL character in text file: " + path + "\n";
    case failure_kind::text_too_long:
      return "Text file too long: " + path + "\n";
    case failure_kind::memory:
      return "Memory error\n";
    case failure_kind::renumbered_too_long:
      return "Renumbered line too long: " + std::to_string(fail.number) + "\n";
    case failure_kind::not_final:
      return "Cannot be converted in one run: " + path + "\n";
    case failure_kind::open_temp:
      return "Cannot open temporary file.\n";
    case failure_kind::write_temp:
      return "Cannot write temporary file.\n";
    case failure_kind::backup:
    case failure_kind::replace:
    case failure_kind::changed:
      return "Unsuccessful.\n";
    case failure_kind::stranded:
      return "Unsuccessful: the old text is in " + path + ", the converted text in " + fail.other +
             ".\n";
    case failure_kind::unconfirmed:
      return "Converted, but the disk did not confirm it: " + path + "\n";
    case failure_kind::no_backup:
    case failure_kind::nothing_to_restore:
    case failure_kind::restore:
    case failure_kind::changed_since:
      return "Unsuccessful.\n";
  }
  return "Unsuccessful.\n";
}

exit_status run_dialogue(const run_env& env, int argc, char** argv) {
  // From the banner's colour on, an interruption has something to undo.
  env.intr.install();
  env.con.clear();
  const bool color = colors_allowed(env.con);
  if (color) {
    env.con.set_color(banner_color);
    env.intr.colour_set(true);
  }
  env.con.write(" POLDERIX Utility\n\r");
  env.con.write("------------------\n\r");
  if (color) {
    env.con.reset_color();
    env.intr.colour_set(false);
  }

  dialogue run(env);
  const bool done = run.get_args(argc, argv) && run.convert();
  env.con.flush();
  return done ? exit_status::success : exit_status::failure;
}
