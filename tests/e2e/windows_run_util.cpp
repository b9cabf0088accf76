// Running the real executable on Windows: a new process with its standard
// streams on pipes and, unless a pseudo console is asked for, no console at
// all (so the banner goes to standard output, as on POSIX without a
// terminal). run_util.cpp has the POSIX implementation.
#include "e2e/run_util.h"

// The pseudo console's declarations (Windows 10 1809); its functions are
// looked up when used, so the tests start on systems without them too.
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide_names.h"
#include "support/windows_command_line.h"

namespace {

// How long a run may take before it counts as hung and is ended.
constexpr DWORD run_timeout_ms = 60000;

}  // namespace

// Under Wine the build gives Unix paths ("/..."), which Wine's own function
// turns into Windows ones.
std::string system_path(const std::string& built) {
  std::string exe = built;
  if (exe.empty() || exe[0] != '/') return exe;
  using dos_name_fn = WCHAR*(__cdecl*)(const char*);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto to_dos = kernel != nullptr ? reinterpret_cast<dos_name_fn>(reinterpret_cast<void*>(
                                              GetProcAddress(kernel, "wine_get_dos_file_name")))
                                        : nullptr;
  if (to_dos == nullptr) return exe;
  WCHAR* wide = to_dos(exe.c_str());
  if (wide == nullptr) return exe;
  exe = to_utf8(wide);
  HeapFree(GetProcessHeap(), 0, wide);
  return exe;
}

std::string executable() {
  return system_path(POLDERIX_EXE);
}

namespace {

// The pseudo console's functions, or null where the system has none.
struct pseudo_console_api {
  decltype(&CreatePseudoConsole) create = nullptr;
  decltype(&ClosePseudoConsole) close = nullptr;
};

pseudo_console_api pseudo_console_functions() {
  pseudo_console_api api;
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return api;
  api.create = reinterpret_cast<decltype(&CreatePseudoConsole)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
  api.close = reinterpret_cast<decltype(&ClosePseudoConsole)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
  if (api.create == nullptr || api.close == nullptr) api = {};
  return api;
}

// A pipe whose one end the child inherits.
struct pipe_pair {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

bool make_pipe(pipe_pair* p, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&p->read, &p->write, &inherit, 0)) return false;
  // The parent's end must not reach the child, or the child's end of the
  // input would never see the end of the input.
  return SetHandleInformation(child_reads ? p->write : p->read, HANDLE_FLAG_INHERIT, 0) != 0;
}

void close_handle(HANDLE* h) {
  if (*h != nullptr && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = nullptr;
}

// Reads a pipe to its end on a thread of its own.
struct drain {
  HANDLE from = nullptr;
  std::string* into = nullptr;
};

DWORD WINAPI drain_pipe(void* arg) {
  const drain* d = static_cast<const drain*>(arg);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(d->from, buf, sizeof buf, &n, nullptr) && n > 0) d->into->append(buf, n);
  return 0;
}

// Writes the whole input, then closes the pipe, on a thread of its own.
struct feed {
  HANDLE to = nullptr;
  const std::string* text = nullptr;
};

DWORD WINAPI feed_pipe(void* arg) {
  feed* f = static_cast<feed*>(arg);
  std::size_t done = 0;
  while (done < f->text->size()) {
    DWORD n = 0;
    if (!WriteFile(f->to, f->text->data() + done, static_cast<DWORD>(f->text->size() - done), &n,
                   nullptr))
      break;
    done += n;
  }
  close_handle(&f->to);
  return 0;
}

void join(HANDLE* thread) {
  if (*thread == nullptr) return;
  WaitForSingleObject(*thread, INFINITE);
  close_handle(thread);
}

// Everything one run opens, released whichever way the run ends.
struct run_handles {
  pseudo_console_api pseudo;
  HPCON pseudo_console = nullptr;
  pipe_pair con_in;
  pipe_pair con_out;
  pipe_pair in;
  pipe_pair out;
  pipe_pair err;
  std::vector<char> attribute_store;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  PROCESS_INFORMATION process{};

  run_handles() = default;
  run_handles(const run_handles&) = delete;
  run_handles& operator=(const run_handles&) = delete;
  ~run_handles() {
    close_pseudo_console();
    if (attributes != nullptr) DeleteProcThreadAttributeList(attributes);
    for (pipe_pair* p : {&con_in, &con_out, &in, &out, &err}) {
      close_handle(&p->read);
      close_handle(&p->write);
    }
    close_handle(&process.hProcess);
    close_handle(&process.hThread);
  }
  void close_pseudo_console() {
    if (pseudo_console != nullptr) pseudo.close(pseudo_console);
    pseudo_console = nullptr;
  }
};

}  // namespace

run_result run_program(const std::vector<std::string>& args, const std::string& input,
                       const std::filesystem::path& dir, bool terminal) {
  const std::string exe = executable();
  std::string command_line = quoted_argument(exe);
  for (const std::string& a : args) {
    command_line += ' ';
    command_line += quoted_argument(a);
  }
  return run_command(exe, command_line, input, dir, terminal);
}

// With `terminal`, a pseudo console is the program's console and `console`
// receives what the console shows, as the terminal sequences that the pseudo
// console renders it into.
run_result run_command(const std::string& application, const std::string& command_line,
                       const std::string& input, const std::filesystem::path& dir, bool terminal) {
  run_result result;
  run_handles h;
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start.StartupInfo;
  DWORD flags = DETACHED_PROCESS;

  if (terminal) {
    // Made before any handle is inheritable: the console's own process must
    // not hold an end of the standard streams' pipes.
    h.pseudo = pseudo_console_functions();
    SECURITY_ATTRIBUTES own{sizeof own, nullptr, FALSE};
    if (h.pseudo.create == nullptr || !CreatePipe(&h.con_in.read, &h.con_in.write, &own, 0) ||
        !CreatePipe(&h.con_out.read, &h.con_out.write, &own, 0) ||
        FAILED(
            h.pseudo.create(COORD{80, 25}, h.con_in.read, h.con_out.write, 0, &h.pseudo_console)))
      return result;
    // The pseudo console holds its own copies.
    close_handle(&h.con_in.read);
    close_handle(&h.con_out.write);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    h.attribute_store.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(h.attribute_store.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return result;
    h.attributes = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, h.pseudo_console,
                                   sizeof h.pseudo_console, nullptr, nullptr))
      return result;
    start.lpAttributeList = list;
    start.StartupInfo.cb = sizeof start;
    flags = EXTENDED_STARTUPINFO_PRESENT;
  }

  if (!make_pipe(&h.in, true) || !make_pipe(&h.out, false) || !make_pipe(&h.err, false))
    return result;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = h.in.read;
  start.StartupInfo.hStdOutput = h.out.write;
  start.StartupInfo.hStdError = h.err.write;

  // Arguments and names in UTF-8, as the program takes them; the system
  // takes them in UTF-16.
  std::wstring wide_command_line = to_wide(command_line);
  const BOOL started =
      CreateProcessW(to_wide(application).c_str(), wide_command_line.data(), nullptr, nullptr, TRUE,
                     flags, nullptr, dir.wstring().c_str(), &start.StartupInfo, &h.process);
  // The child's ends belong to the child now.
  close_handle(&h.in.read);
  close_handle(&h.out.write);
  close_handle(&h.err.write);
  if (!started) return result;

  drain out_drain{h.out.read, &result.out};
  drain err_drain{h.err.read, &result.err};
  drain con_drain{h.con_out.read, &result.console};
  feed in_feed{h.in.write, &input};
  h.in.write = nullptr;  // the feeding thread closes it
  HANDLE threads[4] = {
      CreateThread(nullptr, 0, drain_pipe, &out_drain, 0, nullptr),
      CreateThread(nullptr, 0, drain_pipe, &err_drain, 0, nullptr),
      CreateThread(nullptr, 0, feed_pipe, &in_feed, 0, nullptr),
      terminal ? CreateThread(nullptr, 0, drain_pipe, &con_drain, 0, nullptr) : nullptr,
  };

  const bool ended = WaitForSingleObject(h.process.hProcess, run_timeout_ms) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(h.process.hProcess, 255);
  WaitForSingleObject(h.process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h.process.hProcess, &code);
  result.status = ended ? static_cast<int>(code) : -1;
  // Closing the pseudo console passes on what it still shows and ends its
  // output; its reader keeps reading meanwhile.
  h.close_pseudo_console();
  for (HANDLE& thread : threads) join(&thread);
  return result;
}
