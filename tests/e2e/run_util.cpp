#include "e2e/run_util.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

// The POSIX run_program; windows_run_util.cpp has the Windows one.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace {

// Drops the lines that an executable built for coverage writes to standard
// error when it cannot write its counters (another user's run, a file size
// limit): they are the build's, not the program's.
void drop_coverage_lines(std::string* err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err->size()) {
    std::size_t end = err->find('\n', at);
    // Past the newline, or the end of an unterminated last line: "ab\ncd" gives 3, then 5, so the
    // loop always advances.
    end = end == std::string::npos ? err->size() : end + 1;
    const std::string_view line(err->data() + at, end - at);
    if (!line.starts_with("profiling:") && !line.starts_with("libgcov profiling error:"))
      kept += line;
    at = end;
  }
  *err = std::move(kept);
}

// Runs the command line `argv_store` (the program first) in a new session, in
// `dir`, feeding `input` to its standard input. With `terminal`, a raw
// pseudo-terminal becomes its controlling terminal.
run_result spawn(std::vector<std::string> argv_store, const std::string& input,
                 const std::filesystem::path& dir, bool terminal) {
  // A set-up failure returns this as it is, with status -1.
  run_result result;
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  int master = -1;
  std::string slave_name;
  if (terminal) {
    // O_NOCTTY keeps the test process from taking the terminal as its own.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    slave_name = ptsname(master);
  }

  // Built before the fork, so the child need not allocate: tests also call this from a second
  // thread, and a lock held at the fork would stay held in the child.
  const std::vector<char*> argv = exec_argv(argv_store);
  const std::string where = dir.string();

  const pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader without a controlling terminal can gain one by the open below, so this
    // comes first.
    setsid();
    if (terminal) {
      const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      if (slave < 0) _exit(126);
      termios mode{};
      tcgetattr(slave, &mode);
      // Raw mode leaves the output as written: no CR is added before an LF.
      cfmakeraw(&mode);
      tcsetattr(slave, TCSANOW, &mode);
      close(slave);
      close(master);
    }
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A child that kept the write end of its own input would never read end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (chdir(where.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    // _exit, unlike exit, leaves the test process's copied buffers and exit handlers alone.
    _exit(127);
  }
  // While the parent held the outputs' write ends, its reads would never report their end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Feed the input and collect the outputs without blocking on either side.
  signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int to_child = in_pipe[1];
  // With nothing to feed, closing at once gives the child end of file.
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open || to_child >= 0) {
    pollfd fds[4];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
    if (master >= 0) fds[n++] = {master, POLLIN, 0};
    // Ten seconds without an event end the collecting; what has arrived is kept.
    if (poll(fds, static_cast<nfds_t>(n), 10000) <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == to_child) {
        // With SIGPIPE ignored, writing to a child that has closed its input returns -1 and ends
        // the feeding.
        const ssize_t w = write(to_child, input.data() + fed, input.size() - fed);
        if (w > 0) fed += static_cast<std::size_t>(w);
        if (w < 0 || fed == input.size()) {
          close(to_child);
          to_child = -1;
        }
        continue;
      }
      char buf[4096];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      // The terminal never decides when the loop ends: a read fails while no process has its other
      // side open, and the program may open it later.
      if (fds[i].fd == master) {
        if (r > 0) result.console.append(buf, static_cast<std::size_t>(r));
        continue;
      }
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<std::size_t>(r));
      } else {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) {
    // Whatever the terminal still holds after the program ended.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t r = 0;
    // Without O_NONBLOCK, set above, this could wait for more instead of ending.
    while ((r = read(master, buf, sizeof buf)) > 0)
      result.console.append(buf, static_cast<std::size_t>(r));
    close(master);
  }
  // A program ended by a signal gives -1, which no exit status (0 to 255) equals.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  drop_coverage_lines(&result.err);
  return result;
}

}  // namespace

std::vector<std::string> polderix_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {POLDERIX_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<char*> exec_argv(std::vector<std::string>& store) {
  std::vector<char*> argv;
  // One more than the strings, for the closing null.
  argv.reserve(store.size() + 1);
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

run_result run_program(const std::vector<std::string>& args, const std::string& input,
                       const std::filesystem::path& dir, bool terminal) {
  return spawn(polderix_argv(args), input, dir, terminal);
}

run_result run_through_shell(const std::string& script, const std::vector<std::string>& args,
                             const std::string& input, const std::filesystem::path& dir,
                             bool terminal) {
  std::vector<std::string> argv = polderix_argv(args);
  // The shell takes the first argument after the script as $0: with {"m", "post"}, $0 is the
  // executable, $1 is m and $2 is post.
  argv.insert(argv.begin(), {"/bin/sh", "-c", script});
  return spawn(argv, input, dir, terminal);
}

#endif  // _WIN32

run_result run_polderix(const std::vector<std::string>& args, const std::string& input,
                        const std::filesystem::path& dir) {
  return run_program(args, input, dir, false);
}

run_result run_on_terminal(const std::vector<std::string>& args, const std::string& input,
                           const std::filesystem::path& dir) {
  return run_program(args, input, dir, true);
}

std::string dos(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Expects bare LF: "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string convert_fixture(const std::string& dir, const char* name) {
  std::string text =
      read_file(std::filesystem::path(POLDERIX_SOURCE_DIR) / "tests/e2e/data/convert" / dir / name);
  // EXPECT records the failure and lets the calling test go on.
  EXPECT_NE(text, "<missing>") << dir << "/" << name;
  return text;
}

std::string long_old_mill_text() {
  std::string text = "(cantext)\r\n";
  for (int n = 614; n <= 624; ++n) text += std::to_string(n) + ". \"Canned text\"\r\n";
  text += "\r\n(prompts)\r\n";
  // Numbers 1000 to 30999, at least 54 bytes a line: more than 1.6 million bytes in all.
  for (int n = 1000; n < 31000; ++n)
    text += std::to_string(n) + ". \"A prompt of the general prompts, number " + std::to_string(n) +
            "\"\r\n";
  return text;
}

std::map<std::string, std::string> tree_contents(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = fs::relative(it->path(), dir).generic_string();
    if (it->is_symlink()) {
      files[name] = "-> " + fs::read_symlink(it->path()).generic_string();
    } else if (it->is_regular_file()) {
      files[name] = read_file(it->path());
    }
  }
  return files;
}
