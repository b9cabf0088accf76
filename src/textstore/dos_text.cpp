#include "textstore/dos_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr char ctrl_z = 26;

// The characters of `n` bytes at `from` without their carriage returns.
std::string without_cr(const char* from, std::size_t n) {
  std::string kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (from[i] != '\r') kept.push_back(from[i]);
  return kept;
}

// The line feeds among `n` bytes at `from`, counted in runs short enough for
// a byte-wide count, which the compiler turns into vector instructions.
std::size_t count_line_feeds(const char* from, std::size_t n) {
  constexpr std::size_t run = 255;
  std::size_t total = 0;
  while (n > 0) {
    const std::size_t m = std::min(n, run);
    unsigned char part = 0;
    for (std::size_t i = 0; i < m; ++i) part = static_cast<unsigned char>(part + (from[i] == '\n'));
    total += part;
    from += m;
    n -= m;
  }
  return total;
}

// The first carriage return or line feed from `p` on, before `end`, or
// `end`: sixteen bytes at a time where the processor has vector
// instructions for it, one at a time otherwise and for the last few.
const char* find_line_break(const char* p, const char* const end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace

failure parse_dos_text(std::unique_ptr<char[]> bytes, std::size_t n, post_text* text) {
  const char* const start = bytes.get();
  const std::size_t size = n;
  // The text ends at the first Ctrl-Z.
  if (const void* z = n > 0 ? std::memchr(start, ctrl_z, n) : nullptr)
    n = static_cast<std::size_t>(static_cast<const char*>(z) - start);
  const char* const end = start + n;
  const bool any_nul = n > 0 && std::memchr(start, '\0', n) != nullptr;

  // Room for every line, and for the rows a conversion inserts, so that the
  // arrays are made once.
  const std::size_t lines = count_line_feeds(start, n) + 1;
  std::vector<std::string_view> rows;
  rows.reserve(lines + inserted_rows_room);
  std::vector<std::int16_t> numbers;
  numbers.reserve(lines + inserted_rows_room);
  std::deque<std::string> kept;
  // A failure keeps the bytes, for a caller that looks at them further.
  const auto fail = [&](failure_kind kind, int line) -> failure {
    *text = post_text(std::move(bytes), size, {}, {}, {});
    return {kind, "", {}, line};
  };
  int number = 0;
  for (const char* p = start; p < end;) {
    // Most lines end in CR LF or LF, and hold no other carriage return: the
    // row is then the bytes in front of the first line break.
    const char* const brk = find_line_break(p, end);
    const char* lf = nullptr;
    std::string_view row;
    if (brk == end) {
      row = {p, static_cast<std::size_t>(end - p)};
    } else if (*brk == '\n' || (brk + 1 < end && brk[1] == '\n')) {
      lf = *brk == '\n' ? brk : brk + 1;
      row = {p, static_cast<std::size_t>(brk - p)};
    } else {
      lf = static_cast<const char*>(std::memchr(brk, '\n', static_cast<std::size_t>(end - brk)));
      const char* const line_end = lf != nullptr ? lf : end;
      std::size_t body = static_cast<std::size_t>(line_end - p);
      if (body > 0 && p[body - 1] == '\r') --body;
      row = {p, body};
      if (std::memchr(p, '\r', body) != nullptr) {
        // A carriage return inside the line goes as well: the row is a copy.
        row = kept.emplace_back(without_cr(p, body));
      }
    }
    // A last line of carriage returns alone, without a line feed, is none.
    if (lf == nullptr && row.empty()) break;
    if (rows.size() >= static_cast<std::size_t>(INT_MAX))
      return fail(failure_kind::text_too_long, 0);
    ++number;
    if (row.size() > static_cast<std::size_t>(line_max))
      return fail(failure_kind::line_too_long, number);
    if (any_nul && std::memchr(row.data(), '\0', row.size()) != nullptr)
      return fail(failure_kind::line_nul, number);
    rows.push_back(row);
    numbers.push_back(read_text_number(row));
    p = lf != nullptr ? lf + 1 : end;
  }
  *text = post_text(std::move(bytes), size, std::move(kept), std::move(rows), std::move(numbers));
  return {};
}

failure dos_line_check::look(const char* from, std::size_t n) {
  if (found_ || ended_) return found_;
  const char* end = from + n;
  if (const void* z = n > 0 ? std::memchr(from, ctrl_z, n) : nullptr) {
    end = static_cast<const char*>(z);
    ended_ = true;
  }
  const auto fail = [this](failure_kind kind) {
    found_ = {kind, "", {}, kind == failure_kind::text_too_long ? 0 : static_cast<int>(line_)};
    return found_;
  };
  for (const char* p = from; p < end;) {
    if (line_ > INT_MAX) return fail(failure_kind::text_too_long);
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const stop = lf != nullptr ? lf : end;
    const auto len = static_cast<std::size_t>(stop - p);
    chars_ += len - static_cast<std::size_t>(std::count(p, stop, '\r'));
    nul_ = nul_ || (len > 0 && std::memchr(p, '\0', len) != nullptr);
    if (chars_ > static_cast<std::size_t>(line_max)) return fail(failure_kind::line_too_long);
    if (lf == nullptr) break;
    if (nul_) return fail(failure_kind::line_nul);
    ++line_;
    chars_ = 0;
    p = lf + 1;
  }
  // A Ctrl-Z ends the text's last line.
  if (ended_ && nul_) return fail(failure_kind::line_nul);
  return found_;
}

std::string dos_bytes(const post_text& text) {
  std::size_t size = 0;
  for (const std::string_view row : text.all_rows()) size += row.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string_view row : text.all_rows()) {
    bytes += row;
    bytes += "\r\n";
  }
  return bytes;
}

std::error_code write_dos_text(const post_text& text,
                               const std::function<std::error_code(std::string_view)>& put) {
  std::array<char, dos_piece_max> piece;
  std::size_t used = 0;
  // Adds `n` bytes at `from`, handing on each piece that fills.
  const auto add = [&](const char* from, std::size_t n) -> std::error_code {
    while (n > 0) {
      if (used == piece.size()) {
        if (const std::error_code code = put({piece.data(), used})) return code;
        used = 0;
      }
      const std::size_t part = std::min(n, piece.size() - used);
      std::memcpy(piece.data() + used, from, part);
      used += part;
      from += part;
      n -= part;
    }
    return {};
  };
  // Rows that stand one after the other in the bytes read, each followed by
  // CR LF there, are copied as one run: their bytes are already what is
  // written. Only addresses are compared; the bytes looked at lie in what
  // was read.
  const auto source_begin = reinterpret_cast<std::uintptr_t>(text.source().data());
  const std::uintptr_t source_end = source_begin + text.source().size();
  const std::vector<std::string_view>& rows = text.all_rows();
  for (std::size_t i = 0; i < rows.size();) {
    const char* const run = rows[i].data();
    std::uintptr_t run_end = reinterpret_cast<std::uintptr_t>(run);
    std::size_t j = i;
    if (run_end >= source_begin) {
      for (; j < rows.size() && reinterpret_cast<std::uintptr_t>(rows[j].data()) == run_end; ++j) {
        const std::uintptr_t row_end = run_end + rows[j].size();
        if (row_end + 2 > source_end) break;
        const char* const line_end = rows[j].data() + rows[j].size();
        if (line_end[0] != '\r' || line_end[1] != '\n') break;
        run_end = row_end + 2;
      }
    }
    if (j > i) {
      if (const std::error_code code = add(run, run_end - reinterpret_cast<std::uintptr_t>(run)))
        return code;
      i = j;
      continue;
    }
    const std::string_view row = rows[i++];
    if (const std::error_code code = add(row.data(), row.size())) return code;
    if (const std::error_code code = add("\r\n", 2)) return code;
  }
  if (used == 0) return {};
  return put({piece.data(), used});
}
