// DOS text on top of the raw file operations: line ends are CR LF on disk and
// a single LF in memory, and a Ctrl-Z ends the text. Both builds read and write
// the same bytes, whatever the system's own text mode would do.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// Reads a DOS text file one line at a time.
class dos_text_reader {
 public:
  enum class line_status {
    line,      // a line was stored, ending in its line feed
    end,       // no more text
    too_long,  // the line does not fit the buffer with its line feed
    nul,       // the line holds a NUL character
    error      // the system reported a read error
  };

  explicit dos_text_reader(os_file* file) : file_(file) {}

  // Reads the next line into `buf` of `cap` bytes (terminator included): its
  // characters with every CR dropped, a line feed and a zero. A last line
  // without a line feed gets one. `*number` receives the line's 1-based
  // number, for messages.
  line_status read_line(char* buf, std::size_t cap, int* number);

 private:
  // Reads the next chunk of the file: false at its end, with `error_` set
  // when the system failed.
  bool fill();

  os_file* file_;
  char chunk_[16384] = {};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool plain_ = false;  // the chunk holds neither a NUL nor a Ctrl-Z
  bool ended_ = false;  // end of file, Ctrl-Z or error seen
  bool error_ = false;
  int lines_ = 0;
};

// Writes text to a file as DOS text: each LF as CR LF, everything else as it
// stands. Output is buffered; `flush` writes out what is pending.
class dos_text_writer {
 public:
  explicit dos_text_writer(os_file* file) : file_(file) {}

  // Queues `text` (zero-terminated); false once a write has failed.
  bool write(const char* text);
  // Writes out the buffer; false when a write failed, now or before.
  bool flush();

 private:
  // Queues n bytes as they stand, writing out full buffers; false when a
  // write failed.
  bool put(const char* bytes, std::size_t n);

  os_file* file_;
  char buf_[16384] = {};
  std::size_t len_ = 0;
  bool failed_ = false;
};
