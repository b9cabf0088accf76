// Interruptions on Windows: Ctrl-C, Ctrl-Break and closing the console. The
// console's handler runs on a thread of its own; while interruptions are
// held it waits, and the last hold given back lets it go on. Then it restores
// the colour, blanks the progress line, removes the run's files, and lets the
// system's own handler end the process.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/wide_names.h"
#include "platform/windows/console_reset.h"

namespace {

// The longest name a slot holds, its NUL included.
constexpr std::size_t path_max = 4096;

interrupt_slots<wchar_t, path_max> to_remove;
interrupt_gate gate;
std::atomic<bool> colour_in_force{false};
std::atomic<HANDLE> console_handle{INVALID_HANDLE_VALUE};
std::atomic<WORD> console_attributes{0};
std::atomic<std::size_t> progress_width{0};

// Waits for the end of the process, which the handler is bringing about.
[[noreturn]] void wait_for_the_end() {
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  switch (gate.interrupted(static_cast<int>(event) + 1)) {
    case interrupt_gate::verdict::ending:
      wait_for_the_end();  // another event's handler is at it
    case interrupt_gate::verdict::wait:
      while (!gate.ending()) Sleep(1);
      break;
    case interrupt_gate::verdict::act:
      break;
  }
  if (colour_in_force.load()) SetConsoleTextAttribute(console_handle.load(), console_attributes);
  if (const std::size_t width = std::min(progress_width.load(), progress_max); width > 0) {
    char blank[progress_max + 2];
    blank[0] = '\r';
    for (std::size_t i = 1; i <= width; ++i) blank[i] = ' ';
    blank[width + 1] = '\r';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), blank, static_cast<DWORD>(width + 2), &written,
              nullptr);
  }
  to_remove.take_all([](const wchar_t* path) { DeleteFileW(path); });
  // The next handler, the system's own, ends the process.
  return FALSE;
}

class windows_interrupts final : public interrupts {
 public:
  void install() override {
    bool expected = false;
    if (installed_.compare_exchange_strong(expected, true))
      SetConsoleCtrlHandler(on_console_event, TRUE);
  }

  void colour_set(bool set) override { colour_in_force.store(set); }

  void progress_shown(std::size_t width) override { progress_width.store(width); }

  int remove_on_interrupt(const std::string& path) override {
    const std::wstring wide = to_wide(path);
    return to_remove.claim(wide.c_str(), wide.size());
  }

  void forget_on_interrupt(int slot) override {
    if (!to_remove.release(slot)) wait_for_the_end();
  }

  void hold(bool on) override {
    if (on) {
      if (!gate.enter()) wait_for_the_end();
      return;
    }
    // The handler that waited ends the process now; this thread changes
    // nothing more.
    if (gate.leave() != 0) wait_for_the_end();
  }

 private:
  std::atomic<bool> installed_{false};
};

}  // namespace

void interrupts_use_console(HANDLE console, WORD attributes) {
  console_attributes.store(attributes);
  console_handle.store(console);
}

interrupts& native_interrupts() {
  static windows_interrupts instance;
  return instance;
}
