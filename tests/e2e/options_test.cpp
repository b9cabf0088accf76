// --help, -h and --version through the real executable: they answer on
// standard output, leave the screen and the files alone, and exit 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace {

TEST(Options, HelpDescribesTheCommandLineAndWhatIsWritten) {
  scratch_dir dir;
  const run_result help = run_polderix({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: polderix [-t T]", 0), 0u) << help.out;
  // The tree workflow first, as the system's shell writes it, then each
  // option, the dialogue, and where to read on.
#ifdef _WIN32
  const std::vector<const char*> system_parts = {".\\polderix.exe -rc C:\\CAM",
                                                 ".\\polderix.exe -rd C:\\CAM > cam.diff",
                                                 ".\\polderix.exe -r C:\\CAM",
                                                 ".\\polderix.exe --restore -r C:\\CAM",
                                                 "convert.cmd",
                                                 "convert-mill.cmd",
                                                 "convert-lathe.cmd",
                                                 "check.cmd",
                                                 "restore.cmd",
                                                 "polderix /?",
                                                 "README.txt"};
  const std::vector<const char*> other_system = {"| less", "polderix(1)", "cam/"};
#else
  const std::vector<const char*> system_parts = {"polderix -rc cam", "polderix -rd cam | less",
                                                 "polderix -r cam", "polderix --restore -r cam",
                                                 "polderix(1)"};
  const std::vector<const char*> other_system = {".cmd", "polderix.exe", "/?"};
#endif
  for (const char* part : system_parts) EXPECT_NE(help.out.find(part), std::string::npos) << part;
  for (const char* part : other_system) EXPECT_EQ(help.out.find(part), std::string::npos) << part;
  for (const char* part : {"polderix [TYPE [FILE]]",
                           "m or M (mill)",
                           "w or W (wire)",
                           "l or L (lathe)",
                           ".txt",
                           ".v5",
                           "__temp__.tmp beside the input",
                           "Exit status: 0",
                           "1 after",
                           "--type=T",
                           "--check",
                           "--diff",
                           "--color",
                           "--recursive",
                           "--force",
                           "--list",
                           "--null",
                           "--no-backup",
                           "--no-ignore",
                           "--stdin-filename=NAME",
                           ".polderix",
                           "type = mill|wire|lathe",
                           "exclude = PATTERN",
                           "--restore"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(help.out.find("POLDERIX Utility"), std::string::npos);

  const run_result short_form = run_polderix({"-h"});
  EXPECT_EQ(short_form.status, 0);
  EXPECT_EQ(short_form.out, help.out);
}

TEST(Options, VersionNamesTheCopyrightAndTheLicence) {
  const run_result r = run_polderix({"--version"});
  EXPECT_EQ(r.status, 0);
  // POLDERIX_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(r.out, "polderix " POLDERIX_VERSION
                   "\n"
                   "Copyright (c) 2026 The POLDERIX authors\n"
                   "License MIT: <https://opensource.org/licenses/MIT>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(r.err, "");
  // The licence that --version names is the one the sources carry.
  const std::string licence = read_file(std::filesystem::path(POLDERIX_SOURCE_DIR) / "LICENSE");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 The POLDERIX authors\n", 0), 0u)
      << licence;
}

TEST(Options, NeitherClearsTheScreenNorTouchesAFile) {
  for (const char* option : {"--help", "-h", "--version"}) {
    scratch_dir dir;
    write_file("post.txt", "584. \"Canned text:\"\r\n");
    // The input answers the dialogue's two questions, type and file, so an option that fell
    // through to it could go on to post.txt.
    const run_result r = run_on_terminal({option}, "m\npost\n");
    EXPECT_EQ(r.console, "") << option;
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(read_file("post.txt"), "584. \"Canned text:\"\r\n") << option;
    EXPECT_FALSE(exists_at("post.v5")) << option;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << option;
  }
}

}  // namespace
