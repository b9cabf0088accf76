// The post text value and DOS text: rows, gaps, text numbers, what makes a
// post text, the bytes of a file read and written, and a text loaded from a
// real file.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/block_ops.h"
#include "support/fault_files.h"
#include "support/scratch_dir.h"
#include "textstore/dos_text.h"
#include "textstore/post_text.h"
#include "textstore/read_text.h"

namespace {

using rows = std::vector<std::string>;

// The rows of a text, copied.
rows rows_of(const post_text& text) {
  return {text.all_rows().begin(), text.all_rows().end()};
}

// What parsing some bytes gave.
struct parsed {
  failure fail;
  post_text text;
};

// Parses a copy of `bytes` as DOS text.
parsed parse(const std::string& bytes) {
  auto copy = std::make_unique<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  parsed result;
  result.fail = parse_dos_text(std::move(copy), bytes.size(), &result.text);
  return result;
}

// The rows `bytes` parse into; a failure fails the test.
rows rows_from(const std::string& bytes) {
  const parsed p = parse(bytes);
  EXPECT_FALSE(p.fail) << "line " << p.fail.number;
  return rows_of(p.text);
}

// --- parse_dos_text -------------------------------------------------------

TEST(DosText, CrLfAndLfLineEndsGiveTheSameRows) {
  const rows want = {"(cantext)", "584. \"Canned text:\"", ""};
  EXPECT_EQ(rows_from("(cantext)\r\n584. \"Canned text:\"\r\n\r\n"), want);
  EXPECT_EQ(rows_from("(cantext)\n584. \"Canned text:\"\n\n"), want);
  EXPECT_EQ(rows_from("(cantext)\r\n584. \"Canned text:\"\n\r\n"), want);
}

TEST(DosText, CarriageReturnsAreDroppedWhereverTheyStand) {
  const struct {
    const char* bytes;
    rows want;
  } cases[] = {
      {"a\rb\r\r\n\r", {"ab"}}, {"\ra\r\n\rb\n", {"a", "b"}},
      {"a\r\n\r\r", {"a"}},     {"a\n\r\n", {"a", ""}},
      {"\r\r\n", {""}},         {"\r", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_from(c.bytes), c.want) << c.bytes;
  // Lines longer than the parse takes at once, with a carriage return, a
  // CR LF or a line feed at every place in the first of them.
  const std::string xs(40, 'x');
  const std::string ys(40, 'y');
  const auto joined = [](std::initializer_list<std::string_view> parts) {
    std::string bytes;
    for (const std::string_view part : parts) bytes += part;
    return bytes;
  };
  for (std::size_t k = 0; k <= xs.size(); ++k) {
    const std::string front = xs.substr(0, k);
    const std::string back = xs.substr(k);
    EXPECT_EQ(rows_from(joined({front, "\r", back, "\r\n", ys, "\r\n"})), rows({xs, ys})) << k;
    EXPECT_EQ(rows_from(joined({front, "\r\n", back, "\n", ys})), rows({front, back, ys})) << k;
    // A last line of a carriage return alone is none.
    EXPECT_EQ(rows_from(joined({front, "\n", back, "\r"})),
              back.empty() ? rows({front}) : rows({front, back}))
        << k;
  }
}

TEST(DosText, CtrlZEndsTheText) {
  EXPECT_EQ(rows_from("1. \"a\"\r\n2. \"b\"\r\n\x1a"
                      "3. \"c\"\r\n"),
            rows({"1. \"a\"", "2. \"b\""}));
  // What stands behind the Ctrl-Z is not read at all: neither a long line
  // nor a NUL fails the text.
  EXPECT_EQ(rows_from("1\r\n\x1a" + std::string(200, 'x') + std::string(1, '\0') + "\r\n"),
            rows({"1"}));
  // Bytes 0x80 to 0xFF are text, also beside a Ctrl-Z; 0x9A is a Ctrl-Z with
  // the high bit set.
  std::string high;
  for (int b = 0x80; b <= 0xff; ++b) high += static_cast<char>(b);
  const std::string first = std::string(1, '\x9a').append(high, 0, 64);
  const std::string second = high.substr(64);
  EXPECT_EQ(rows_from(first + "\n" + second + "\x1a\x9a\xff\n"), rows({first, second}));
}

TEST(DosText, EmptyTextsHaveNoRows) {
  for (const std::string bytes : {"", "\x1a", "\x1a\x1a",
                                  "\x1a"
                                  "584. \"x\"\r\n"}) {
    EXPECT_EQ(rows_from(bytes), rows()) << bytes;
  }
}

TEST(DosText, LastLineWithoutLineEndIsALine) {
  EXPECT_EQ(rows_from("1. \"a\"\r\n2. \"b\""), rows({"1. \"a\"", "2. \"b\""}));
  EXPECT_EQ(rows_from("1. \"a\"\r\n2. \"b\"\x1a"), rows({"1. \"a\"", "2. \"b\""}));
  EXPECT_EQ(rows_from("1. \"a\"\r\n2. \"b\"\r"), rows({"1. \"a\"", "2. \"b\""}));
  EXPECT_EQ(rows_from("x"), rows({"x"}));
}

TEST(DosText, LongestLineFitsAndOneMoreCharacterFails) {
  const std::string longest(line_max, 'x');
  ASSERT_EQ(longest.size(), 79U);
  EXPECT_EQ(rows_from("1\r\n" + longest + "\r\n"), rows({"1", longest}));
  EXPECT_EQ(rows_from(longest), rows({longest}));
  // Carriage returns do not count: they are dropped before the limit applies.
  EXPECT_EQ(rows_from(longest + "\r\r\r\n"), rows({longest}));
  EXPECT_EQ(rows_from("x\rx" + longest.substr(2) + "\r\n"), rows({longest}));

  const struct {
    std::string bytes;
    int line;
  } too_long[] = {
      {"1\r\n2\r\n" + longest + "y\r\n4\r\n", 3},
      {longest + "y", 1},
      {"\r\n\n" + longest + "y", 3},
      {"1\n" + longest + "y\n" + longest + "yy\n", 2},
  };
  for (const auto& c : too_long) {
    const parsed p = parse(c.bytes);
    EXPECT_EQ(p.fail.kind, failure_kind::line_too_long) << c.line;
    EXPECT_EQ(p.fail.number, c.line);
    EXPECT_EQ(p.fail.path, "");
  }
}

TEST(DosText, NulCharacterFailsTheText) {
  const struct {
    std::string bytes;
    int line;
  } cases[] = {
      {std::string("1. \"a\"\r\n2. \"b\0c\"\r\n", 18), 2},
      {std::string("\0", 1), 1},
      {std::string("\r\n\r\n\r\0\r\n", 7), 3},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.bytes);
    EXPECT_EQ(p.fail.kind, failure_kind::line_nul) << c.line;
    EXPECT_EQ(p.fail.number, c.line);
  }
  // The first bad line decides, whatever is wrong with it.
  const parsed first = parse("1\n" + std::string(80, 'x') + "\n" + std::string("\0\n", 2));
  EXPECT_EQ(first.fail.kind, failure_kind::line_too_long);
  EXPECT_EQ(first.fail.number, 2);
}

TEST(DosText, TheTextKeepsTheBytesReadAndMovesWithThem) {
  const std::string bytes = "(h)\r\n584. \"a\"\r\n\x1a tail";
  parsed p = parse(bytes);
  ASSERT_FALSE(p.fail);
  EXPECT_EQ(p.text.source(), bytes);
  p.text.set_row(0, "(cantext)");
  const post_text moved = std::move(p.text);
  EXPECT_EQ(rows_of(moved), rows({"(cantext)", "584. \"a\""}));
  EXPECT_EQ(moved.source(), bytes);
}

// --- dos_bytes -------------------------------------------------------------

TEST(DosBytes, WritesEveryRowWithCrLf) {
  // A CR LF file comes back byte for byte; an LF file, or one whose last line
  // has no line end, gets CR LF behind every line.
  const struct {
    std::string bytes;
    std::string written;
  } cases[] = {
      {"(cantext)\r\n584. \"a\"\r\n\r\n", "(cantext)\r\n584. \"a\"\r\n\r\n"},
      {"(cantext)\n584. \"a\"\n\n", "(cantext)\r\n584. \"a\"\r\n\r\n"},
      {"1\r\n2", "1\r\n2\r\n"},
      {"a\rb\r\n\x1a rest", "ab\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.bytes);
    ASSERT_FALSE(p.fail);
    EXPECT_EQ(dos_bytes(p.text), c.written) << c.bytes;
  }
  EXPECT_EQ(dos_bytes(post_text(rows{"x", "", "584. \"y\""})), "x\r\n\r\n584. \"y\"\r\n");
}

TEST(DosBytes, ATextOfOneByteMoreThanAChunkRoundTrips) {
  // 204 lines of 80 bytes and one of 65: 16,385 bytes, the last a line feed.
  std::string bytes;
  for (int i = 0; i < 204; ++i) {
    std::string line = std::to_string(i) + ". \"";
    line.append(77 - line.size(), static_cast<char>('a' + i % 26));
    bytes += line + "\"\r\n";
  }
  bytes += std::string(63, 'z') + "\r\n";
  ASSERT_EQ(bytes.size(), 16385U);
  const parsed p = parse(bytes);
  ASSERT_FALSE(p.fail);
  EXPECT_EQ(p.text.rows(), 205);
  EXPECT_EQ(dos_bytes(p.text), bytes);
}

TEST(DosBytes, WrittenInPiecesTheBytesAreTheSame) {
  // Rows of 64 bytes with their line ends fill a piece exactly; one byte more
  // in front splits the last line end across two pieces; a row longer than
  // several pieces goes through them.
  const auto rows_of_64 = [](int count) {
    return rows(static_cast<std::size_t>(count), std::string(62, 'x'));
  };
  const std::size_t per_piece = dos_piece_max / 64;
  rows exact = rows_of_64(static_cast<int>(per_piece));
  rows one_more = exact;
  one_more.emplace_back();
  rows split = exact;
  split[0] += 'y';
  const struct {
    const char* what;
    rows lines;
  } cases[] = {
      {"no rows", {}},
      {"one row", {"584. \"a\""}},
      {"one piece exactly", exact},
      {"a line end alone in the second piece", one_more},
      {"a line end split across two pieces", split},
      {"a row longer than three pieces", {"1", std::string(3 * dos_piece_max + 5, 'z'), "2"}},
  };
  for (const auto& c : cases) {
    const post_text text(c.lines);
    std::vector<std::string> pieces;
    const std::error_code code = write_dos_text(text, [&pieces](std::string_view piece) {
      pieces.emplace_back(piece);
      return std::error_code();
    });
    EXPECT_EQ(code, std::error_code()) << c.what;
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Every piece but the last is full, and none is empty.
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].size(), dos_piece_max) << c.what << ", piece " << i;
      }
      EXPECT_FALSE(pieces[i].empty()) << c.what << ", piece " << i;
      EXPECT_LE(pieces[i].size(), dos_piece_max) << c.what << ", piece " << i;
      joined += pieces[i];
    }
    EXPECT_EQ(joined, dos_bytes(text)) << c.what;
  }
  // Parsed texts, whose rows are copied from the bytes read in runs: the
  // runs break where a row was rewritten or moved, where the bytes read
  // have no CR LF behind a row, and at the end of the bytes.
  std::string crlf;
  for (int i = 0; i < 3000; ++i) crlf += std::to_string(i) + ". \"row\"\r\n";
  std::string lf = crlf;
  std::erase(lf, '\r');
  const struct {
    const char* what;
    std::string bytes;
    std::function<void(post_text&)> change;
  } parsed_cases[] = {
      {"as read", crlf, [](post_text&) {}},
      {"rows rewritten and moved", crlf,
       [](post_text& t) {
         t.set_row(5, "5. \"new\"");
         t.set_row(2999, "x");
         t.rotate_rows(10, 2000, 2010);
         expand_array(t, 100, 3);
       }},
      {"line feeds alone", lf, [](post_text&) {}},
      {"no line end at the end", "1. \"a\"\r\n2. \"b\"", [](post_text&) {}},
      {"a carriage return inside a line", "1. \"a\"\r\n2.\r \"b\"\r\n3. \"c\"\r\n",
       [](post_text&) {}},
  };
  for (const auto& c : parsed_cases) {
    parsed p = parse(c.bytes);
    ASSERT_FALSE(p.fail) << c.what;
    c.change(p.text);
    std::string joined;
    EXPECT_EQ(write_dos_text(p.text,
                             [&joined](std::string_view piece) {
                               EXPECT_LE(piece.size(), dos_piece_max);
                               joined += piece;
                               return std::error_code();
                             }),
              std::error_code())
        << c.what;
    EXPECT_EQ(joined, dos_bytes(p.text)) << c.what;
  }
  // A refused piece ends the writing with its code.
  const post_text text(rows_of_64(static_cast<int>(3 * per_piece)));
  int calls = 0;
  const std::error_code full = os_error(28);
  EXPECT_EQ(write_dos_text(text,
                           [&calls, &full](std::string_view) {
                             return ++calls == 2 ? full : std::error_code();
                           }),
            full);
  EXPECT_EQ(calls, 2);
}

// --- post_text ---------------------------------------------------------------

TEST(PostText, RewrittenRowsStayValidWhileMoreAreRewritten) {
  // Short rows live inside their string: the storage of rewritten rows must
  // never move them.
  post_text text(rows{"1", "2", "3"});
  text.set_row(0, "a");
  for (int i = 0; i < 1000; ++i) text.set_row(1 + i % 2, std::to_string(i));
  EXPECT_EQ(rows_of(text), rows({"a", "998", "999"}));
}

TEST(PostText, ExpandArrayOpensAGapOfEmptyRows) {
  const struct {
    int rows;
    int pos;
    int length;
  } cases[] = {{5, 0, 3}, {5, 2, 13}, {5, 5, 4}, {0, 0, 13}, {5, 3, 0}};
  for (const auto& c : cases) {
    rows before;
    for (int i = 0; i < c.rows; ++i) before.push_back(std::to_string(i) + ". \"x\"");
    post_text text(before);
    expand_array(text, c.pos, c.length);
    rows want(before.begin(), before.begin() + c.pos);
    want.insert(want.end(), static_cast<std::size_t>(c.length), "");
    want.insert(want.end(), before.begin() + c.pos, before.end());
    EXPECT_EQ(rows_of(text), want) << c.rows << " " << c.pos << " " << c.length;
  }
}

// Each row's kept number is the number read from the row.
void expect_numbers_in_step(const post_text& text, const char* what) {
  ASSERT_EQ(text.all_numbers().size(), text.all_rows().size()) << what;
  for (int i = 0; i < text.rows(); ++i)
    EXPECT_EQ(text.number(i), read_text_number(text.row(i))) << what << ", row " << i;
}

TEST(PostText, NumbersStayInStepWithTheRows) {
  // Rows of many forms, and enough of them that a rotation has more than a
  // buffer's worth on both sides.
  rows model;
  for (int i = 0; i < 300; ++i) {
    const char* const forms[] = {". \"x\"", "", "(h)", " 7", "-3. y"};
    const char* const form = forms[i % 5];
    model.push_back(i % 5 == 0 ? std::to_string(i * 7 % 301) + form : form);
  }
  post_text text(model);
  expect_numbers_in_step(text, "as made");
  // Each change is made to the text and to a copy of its rows.
  const struct {
    const char* what;
    std::function<void(post_text&)> change;
    std::function<void(rows&)> same;
  } steps[] = {
      {"a row rewritten", [](post_text& t) { t.set_row(3, "584. \"a\""); },
       [](rows& r) { r[3] = std::string("584. \"a\""); }},
      {"a number taken away", [](post_text& t) { t.set_row(0, "x"); },
       [](rows& r) { r[0] = std::string("x"); }},
      {"a gap at the start", [](post_text& t) { expand_array(t, 0, 3); },
       [](rows& r) { r.insert(r.begin(), 3, ""); }},
      {"a gap inside, then filled",
       [](post_text& t) {
         expand_array(t, 100, 2);
         t.set_row(101, "12056. \"b\"");
       },
       [](rows& r) {
         r.insert(r.begin() + 100, 2, "");
         r[101] = std::string("12056. \"b\"");
       }},
      {"a gap at the end", [](post_text& t) { expand_array(t, t.rows(), 4); },
       [](rows& r) { r.insert(r.end(), 4, ""); }},
      {"a block toward the start", [](post_text& t) { t.rotate_rows(2, 250, 261); },
       [](rows& r) { std::rotate(r.begin() + 2, r.begin() + 250, r.begin() + 261); }},
      {"a block toward the end", [](post_text& t) { t.rotate_rows(10, 22, 290); },
       [](rows& r) { std::rotate(r.begin() + 10, r.begin() + 22, r.begin() + 290); }},
      {"both sides longer than a buffer", [](post_text& t) { t.rotate_rows(0, 100, 300); },
       [](rows& r) { std::rotate(r.begin(), r.begin() + 100, r.begin() + 300); }},
      {"nothing on one side", [](post_text& t) { t.rotate_rows(5, 5, 50); },
       [](rows& r) { std::rotate(r.begin() + 5, r.begin() + 5, r.begin() + 50); }},
      {"a block moved by move_menu", [](post_text& t) { move_menu(t, 101, 12056, 0, 5); },
       [](rows& r) { std::rotate(r.begin(), r.begin() + 101, r.begin() + 106); }},
  };
  for (const auto& step : steps) {
    step.change(text);
    step.same(model);
    EXPECT_EQ(rows_of(text), model) << step.what;
    expect_numbers_in_step(text, step.what);
  }
  // A parsed text reads its numbers as it parses.
  const parsed p = parse("(h)\r\n584. \"a\"\r\n  -12\r\n\r\n99999.\n7");
  ASSERT_FALSE(p.fail);
  expect_numbers_in_step(p.text, "parsed");
}

TEST(PostText, ReadsTheLeadingTextNumber) {
  const struct {
    std::string_view row;
    int number;
  } cases[] = {
      {"584. \"Canned text:\"", 584},
      {"  \t584. \"x\"", 584},
      {"\v\f\n\r 12.", 12},
      {"-7. \"x\"", -7},
      {"+7.", 7},
      {"0584.", 584},
      {"584 \"no point\"", 584},
      {"(cantext)", 0},
      {"\"text\"", 0},
      {"", 0},
      {"  ", 0},
      {"- 5.", 0},
      {"+", 0},
      {"-", 0},
      {"--5", 0},
      {"32767.", 32767},
      {"-32768.", -32768},
      {"32768.", 32767},
      {"99999999999999999999.", 32767},
      {"-40000.", -32768},
      {"-99999999999999999999", -32768},
      {"000000000000000000000683.", 683},
      // Five digits and one character more, six digits, five digits alone.
      {"12345x", 12345},
      {"40000.", 32767},
      {"123456", 32767},
      {"00683.", 683},
      {"32767", 32767},
      {"1x3456", 1},
      // The row ends where its view ends, not at a terminating zero.
      {std::string_view("12345", 3), 123},
      {std::string_view("  -9", 3), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text_number(c.row), c.number) << c.row;
}

TEST(PostText, HeaderLineBeginsWithAParenthesis) {
  EXPECT_TRUE(is_header_line("(cantext)"));
  EXPECT_TRUE(is_header_line("("));
  EXPECT_FALSE(is_header_line(" (cantext)"));
  EXPECT_FALSE(is_header_line(""));
  EXPECT_FALSE(is_header_line("584. \"(a)\""));
}

TEST(PostText, AnEntryLineMakesAPostText) {
  const struct {
    const char* what;
    std::string bytes;
    bool post;
  } cases[] = {
      {"an entry line", "584. \"Canned text:\"\r\n", true},
      {"one entry among other lines", "(h)\r\nfree text\r\n\r\n12. \"x\"\r\n", true},
      {"an entry with an empty text", "0. \"\"", true},
      {"no bytes", "", false},
      {"a readme", "Read me\r\n\r\n1. Install it.\r\n2. Run it: \"polderix\"\r\n", false},
      {"a C source",
       "#include <stdio.h>\nint main(void) {\n  printf(\"%d. \\\"\", 1);\n  return 0;\n}\n", false},
      {"carriage returns only", "\r\r\r\n\r\n\r", false},
      {"white space before the number", " 584. \"a\"\n", false},
      {"no blank after the point", "584.\"a\"\n", false},
      {"two blanks after the point", "584.  \"a\"\n", false},
      {"no point", "584 \"a\"\n", false},
      {"a sign", "-5. \"a\"\n+5. \"a\"\n", false},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.bytes);
    ASSERT_FALSE(p.fail) << c.what;
    EXPECT_EQ(is_post_text(p.text), c.post) << c.what;
  }
}

// --- read_dos_text ---------------------------------------------------------

// A source that gives the bytes of `text` at most `piece` at a time, and
// then, when `endless`, `tail` for ever; it counts what it gave.
struct piece_source {
  std::string text;
  std::size_t piece = 1;
  char tail = 0;
  bool endless = false;
  std::size_t given = 0;

  byte_source reader() {
    return [this](char* buf, std::size_t cap) {
      const std::size_t n = std::min(cap, piece);
      os_result<std::size_t> got;
      if (given < text.size()) {
        got.value = text.copy(buf, n, given);
      } else if (endless && given < (std::size_t{64} << 20)) {  // no test waits for ever
        std::memset(buf, tail, n);
        got.value = n;
      }
      given += got.value;
      return got;
    };
  }
};

// Read in pieces of any size, and looked at before each growth, a text
// fails where its parse fails, with the same line, and a sound one gives
// the rows and bytes the parse gives.
TEST(ReadDosText, PiecesGiveWhatTheParseGives) {
  const std::string longest(line_max, 'x');
  const std::string with_crs = "x\r" + longest.substr(1, 40) + "\r\r" + longest.substr(41);
  const std::string nul(1, '\0');
  const std::string texts[] = {
      "(cantext)\r\n584. \"Canned text:\"\r\n\r\n600. \"a\"",
      "1\r\n2\r\n" + longest + "y\r\n4\r\n",
      "1\n2\n3\n" + longest + "y",
      longest + "\r\n" + with_crs + "\r\n" + longest + "\r\r\n",  // sound: the CRs do not count
      "1\r\n" + std::string(300, 'x') + "\r\n",
      "1\r\n2" + nul + "\r\n" + longest + "yy\r\n",
      "1\r\n" + nul + longest + "\r\n",                      // too long, though it holds a NUL
      "1\r\n22\r\n3" + nul,                                  // the last line holds a NUL
      "1\r\n2" + nul + "\x1a" + longest + "\n",              // the Ctrl-Z ends the NUL's line
      "1\r\n\x1a" + longest + "y" + nul + "\r\n" + longest,  // nothing counts after a Ctrl-Z
      "\r\n\n\r" + nul + "\r\n",
      "",
  };
  for (const std::string& text : texts) {
    const parsed whole = parse(text);
    for (const std::size_t piece : {1, 2, 3, 7, 16, 79, 80, 81, 1000}) {
      for (const std::size_t first : {1, 5, 64}) {
        SCOPED_TRACE(testing::Message()
                     << text.substr(0, 12) << " in pieces of " << piece << ", first " << first);
        piece_source source{text, piece};
        post_text read;
        const failure why = read_dos_text(source.reader(), first, &read);
        EXPECT_EQ(why.kind, whole.fail.kind);
        EXPECT_EQ(why.number, whole.fail.number);
        EXPECT_EQ(rows_of(read), rows_of(whole.text));
        // What was read is kept: all of it, or its start up to the bad line.
        EXPECT_EQ(read.source(), text.substr(0, read.source().size()));
        if (!why) {
          EXPECT_EQ(read.source(), text);
        }
      }
    }
  }
}

// Reading stops at the first line that no text may hold, with at most
// twice the bytes in front of it, or the first buffer, read and kept.
TEST(ReadDosText, ReadingStopsAtTheFirstBadLine) {
  std::string lines;
  for (int n = 1; n <= 1000; ++n) lines += std::to_string(n) + ". \"Text\"\r\n";
  const struct {
    const char* what;
    std::string text;
    char tail;
    failure_kind kind;
    int line;
  } cases[] = {
      {"endless zeros", "", '\0', failure_kind::line_too_long, 1},
      {"lines, then an endless one", lines, 'x', failure_kind::line_too_long, 1001},
      {"lines, then NULs and line feeds", lines + std::string("\0\n", 2), '\n',
       failure_kind::line_nul, 1001},
      {"lines, then a NUL that a Ctrl-Z ends", lines + std::string("2\0\x1a", 3), 'x',
       failure_kind::line_nul, 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr std::size_t first = 256;
    piece_source source{c.text, 4096, c.tail, true};
    post_text read;
    const failure why = read_dos_text(source.reader(), first, &read);
    EXPECT_EQ(why.kind, c.kind);
    EXPECT_EQ(why.number, c.line);
    EXPECT_EQ(read.source().size(), source.given);
    EXPECT_LE(source.given, std::max(2 * (c.text.size() + 1 + line_max), first));
    EXPECT_EQ(read.source().substr(0, c.text.size()), c.text);
  }
}

TEST(ReadDosText, AFailedReadGivesItsCode) {
  const byte_source failing = [](char*, std::size_t) {
    os_result<std::size_t> got;
    got.error = os_error(5);
    return got;
  };
  post_text read(rows{"kept"});
  const failure why = read_dos_text(failing, 64, &read);
  EXPECT_EQ(why.kind, failure_kind::read_input);
  EXPECT_EQ(why.code, os_error(5));
  EXPECT_EQ(rows_of(read), rows({"kept"}));
}

// --- read_text -------------------------------------------------------------

#ifdef _WIN32
constexpr int not_found_code = ERROR_FILE_NOT_FOUND;
#else
constexpr int not_found_code = ENOENT;
#endif

TEST(ReadText, LoadsTheRowsAndHoldsTheFileUntilReleased) {
  scratch_dir dir;
  const std::string bytes = "(cantext)\r\n584. \"Canned text:\"\n";
  write_file("post.txt", bytes);
  fault_files faults(native_files());
  loaded_text loaded;
  ASSERT_FALSE(read_text(faults, "post.txt", &loaded));
  EXPECT_EQ(rows_of(loaded.text), rows({"(cantext)", "584. \"Canned text:\""}));
  EXPECT_EQ(loaded.text.source(), bytes);
  EXPECT_EQ(loaded.identity.size, bytes.size());
  EXPECT_TRUE(loaded.identity.plain);
  EXPECT_EQ(faults.open_files(), 1U);
  loaded.input.reset();
  EXPECT_EQ(faults.open_files(), 0U);
}

// Whatever keeps a file from loading, the failure names the file and says
// why, nothing is held, and the file is as it was.
TEST(ReadText, AFileThatCannotBeLoadedIsNotHeld) {
  const std::error_code fault = default_fault_code();
  const std::error_code not_found = os_error(not_found_code);
  const struct {
    const char* what;
    bool present;       // post.txt exists
    std::string bytes;  // its bytes
    file_op fails;      // the operation made to fail
    int nth;            // its count; 0 for none
    failure_kind kind;
    std::error_code code;
  } cases[] = {
      {"no such file", false, "", file_op::open, 0, failure_kind::open_input, not_found},
      {"the open fails", true, "1. \"a\"\r\n", file_op::open, 1, failure_kind::open_input, fault},
      {"the identity fails", true, "1. \"a\"\r\n", file_op::identify, 1, failure_kind::open_input,
       fault},
      {"the first read fails", true, "1. \"a\"\r\n", file_op::read, 1, failure_kind::read_input,
       fault},
      {"the read at the end fails", true, "1. \"a\"\r\n", file_op::read, 2,
       failure_kind::read_input, fault},
      {"a NUL in the text",
       true,
       std::string("1. \"a\"\r\n2. \"\0\"\r\n", 16),
       file_op::open,
       0,
       failure_kind::line_nul,
       {}},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    if (c.present) write_file("post.txt", c.bytes);
    fault_files faults(native_files());
    if (c.nth > 0) faults.fail_nth_of(c.fails, c.nth);
    loaded_text loaded;
    const failure why = read_text(faults, "post.txt", &loaded);
    EXPECT_EQ(why.kind, c.kind) << c.what;
    EXPECT_EQ(why.code, c.code) << c.what << ": " << why.code.message();
    EXPECT_EQ(why.path, "post.txt") << c.what;
    EXPECT_EQ(faults.open_files(), 0U) << c.what;
    EXPECT_FALSE(loaded.input) << c.what;
    EXPECT_EQ(read_file("post.txt"), c.present ? c.bytes : "<missing>") << c.what;
  }
}

TEST(ReadText, WhatIsNoPlainFileIsRefused) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\r\n");
  std::filesystem::create_directory("folder.txt");
  std::vector<std::string> names = {"folder.txt"};
#ifndef _WIN32
  std::filesystem::create_symlink("post.txt", "link.txt");
  ASSERT_EQ(::mkfifo("fifo.txt", 0600), 0);
  names.insert(names.end(), {"link.txt", "fifo.txt"});
#endif
  fault_files faults(native_files());
  for (const std::string& name : names) {
    loaded_text loaded;
    const failure why = read_text(faults, name, &loaded);
    EXPECT_EQ(why.kind, failure_kind::open_input) << name;
    EXPECT_EQ(why.code, own_error::not_plain) << name << ": " << why.code.message();
    EXPECT_EQ(faults.open_files(), 0U) << name;
  }
}

// A file larger than one read takes is looked at piece by piece: a long
// line at its very end is found, with its number, and one near its start
// ends the read there.
TEST(ReadText, ABigFileIsReadInPiecesUpToItsFirstBadLine) {
  scratch_dir dir;
  std::string lines;
  int count = 0;
  while (lines.size() < 3 * read_piece_max) lines += std::to_string(++count) + ". \"Text\"\r\n";
  const struct {
    const char* what;
    std::string bytes;
    failure_kind kind;
    int line;
    int reads;  // at most
  } cases[] = {
      {"a long line at the end", lines + std::string(80, 'x') + "\r\n", failure_kind::line_too_long,
       count + 1, 5},
      {"a long line at the end, without a line end", lines + std::string(80, 'x'),
       failure_kind::line_too_long, count + 1, 5},
      {"a NUL in the first line", std::string("1. \"\0\"\r\n", 8) + lines, failure_kind::line_nul,
       1, 1},
      {"a long line just past the first piece",
       lines.substr(0, read_piece_max) + std::string(200, 'x'), failure_kind::line_too_long, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("big.txt", c.bytes);
    fault_files faults(native_files());
    loaded_text loaded;
    const failure why = read_text(faults, "big.txt", &loaded);
    EXPECT_EQ(why.kind, c.kind);
    EXPECT_EQ(why.number, c.line != 0 ? c.line : parse(c.bytes).fail.number);
    EXPECT_EQ(why.path, "big.txt");
    EXPECT_LE(faults.count_of(file_op::read), c.reads);
    EXPECT_EQ(loaded.text.source(),
              std::string_view(c.bytes).substr(0, loaded.text.source().size()));
    EXPECT_EQ(faults.open_files(), 0U);
  }
}

// A file layer under which the file grows by `more` once the identity (and
// size) of the open file has been asked, as when another program appends
// to it while it is read.
class growing_files : public fault_files {
 public:
  growing_files(files& inner, std::string path, std::string more)
      : fault_files(inner), path_(std::move(path)), more_(std::move(more)) {}
  os_result<file_identity> identify(os_file* file) override {
    const os_result<file_identity> got = fault_files::identify(file);
    write_file(path_, read_file(path_) + more_);
    return got;
  }
  using fault_files::identify;

 private:
  std::string path_;
  std::string more_;
};

TEST(ReadText, AFileThatGrowsWhileItIsReadIsReadWhole) {
  scratch_dir dir;
  const std::string first = "(cantext)\r\n584. \"Canned text:\"\r\n";
  std::string more;
  for (int n = 0; n < 100; ++n) more += "585. \"Text " + std::to_string(n) + "\"\r\n";
  write_file("post.txt", first);
  growing_files grows(native_files(), "post.txt", more);
  loaded_text loaded;
  ASSERT_FALSE(read_text(grows, "post.txt", &loaded));
  EXPECT_EQ(loaded.text.source(), first + more);
  EXPECT_EQ(loaded.text.all_rows().size(), 102U);
}

TEST(ReadText, AFileAnotherRunHoldsIsBusyUntilItIsReleased) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\r\n");
  fault_files faults(native_files());
  loaded_text first;
  ASSERT_FALSE(read_text(native_files(), "post.txt", &first));
  loaded_text second;
  const failure why = read_text(faults, "post.txt", &second);
  EXPECT_EQ(why.kind, failure_kind::open_input);
  EXPECT_EQ(why.code, own_error::busy) << why.code.message();
  EXPECT_EQ(faults.open_files(), 0U);
  first.input.reset();
  EXPECT_FALSE(read_text(faults, "post.txt", &second));
  EXPECT_EQ(rows_of(second.text), rows({"1. \"a\""}));
}

}  // namespace
