#include "textstore/textstore.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "convert/block_tables.h"
#include "platform/dos_text.h"
#include "platform/platform.h"
#include "platform/print.h"

tstring* alltxt = nullptr;
std::int16_t txt_max = txt_max_initial;
std::int16_t txt_last = 0;

namespace {

// The loaded input, held open (and so locked) from a successful read_text
// until release_txt.
os_file* held_input = nullptr;

// The most lines a file may have. A conversion adds at most
// conversion_rows_max rows (from its block table), and expand_array raises txt_max by a step when
// fewer than 15 spare rows are left, so txt_max stays below
// txt_last + 15 + txt_max_step and must still fit 16 bits.
constexpr int lines_max = INT16_MAX - conversion_rows_max - 15 - txt_max_step - 2;

std::size_t block_bytes(int nlines) {
  return (static_cast<std::size_t>(nlines) + 2) * sizeof(tstring);
}

}  // namespace

void alloc_txt(int nlines, boolean first, boolean* succf) {
  if (first) {
    alltxt = static_cast<tstring*>(plat().mem_alloc_zeroed(block_bytes(nlines)));
  } else {
    void* grown = plat().mem_resize(alltxt, block_bytes(nlines));
    if (grown == nullptr) plat().mem_release(alltxt);
    alltxt = static_cast<tstring*>(grown);
  }
  if (alltxt == nullptr) {
    print_text("Memory error\n");
    *succf = FALSE;
    return;
  }
  *succf = TRUE;
}

void read_text(const char* fullname, boolean* succf) {
  alloc_txt(txt_max, TRUE, succf);
  if (!*succf) return;

  os_file* file = plat().file_open_read(fullname);
  if (file == nullptr) {
    print_format("Cannot open text file: %s\n", fullname);
    *succf = FALSE;
    return;
  }

  dos_text_reader reader(file);
  int number = 0;
  for (;;) {
    // Straight into the next row: the block always holds one past the rows in use.
    const dos_text_reader::line_status status =
        reader.read_line(alltxt[txt_last], sizeof(tstring), &number);
    if (status == dos_text_reader::line_status::end) break;
    if (status != dos_text_reader::line_status::line) {
      switch (status) {
        case dos_text_reader::line_status::too_long:
          print_format("Line %d too long in text file: %s\n", number, fullname);
          break;
        case dos_text_reader::line_status::nul:
          print_format("Line %d holds a NUL character in text file: %s\n", number, fullname);
          break;
        default:
          print_format("Cannot read text file: %s\n", fullname);
          break;
      }
      plat().file_close(file);
      *succf = FALSE;
      return;
    }
    if (txt_last >= lines_max) {
      print_format("Text file too long: %s\n", fullname);
      plat().file_close(file);
      *succf = FALSE;
      return;
    }
    ++txt_last;
    if (txt_last + 2 > txt_max) {
      txt_max = static_cast<std::int16_t>(txt_max + txt_max_step);
      alloc_txt(txt_max, FALSE, succf);
      if (!*succf) {
        plat().file_close(file);
        return;
      }
    }
  }
  // Held open, the file stays locked against other runs until the store is
  // released, after its replacement.
  held_input = file;
  *succf = TRUE;
}

void expand_array(int arr_pos, int menu_length, boolean* succf) {
  assert(arr_pos >= 0 && arr_pos <= txt_last);
  assert(menu_length >= 0 && menu_length <= menu_length_max);
  if (txt_last + 15 > txt_max) {
    txt_max = static_cast<std::int16_t>(txt_max + txt_max_step);
    alloc_txt(txt_max, FALSE, succf);
    if (!*succf) return;
  }
  if (arr_pos < txt_last) {
    if (alltxt == nullptr) {
      print_text("MEMCPY failed.");
      *succf = FALSE;
      return;
    }
    std::memmove(alltxt[arr_pos + menu_length], alltxt[arr_pos],
                 static_cast<std::size_t>(txt_last - arr_pos) * sizeof(tstring));
  }
  txt_last = static_cast<std::int16_t>(txt_last + menu_length);
  *succf = TRUE;
}

bool input_still_named(const char* fullname) {
  return held_input == nullptr || plat().file_is_named(held_input, fullname);
}

void release_txt() {
  // The file was only read: an error on closing it loses nothing.
  if (held_input != nullptr) plat().file_close(held_input);
  held_input = nullptr;
  plat().mem_release(alltxt);
  alltxt = nullptr;
  txt_max = txt_max_initial;
  txt_last = 0;
}
