// The error codes and their texts: every code of the program's own has a
// text of its own, and a system's code has the system's words.
#include "platform/error_codes.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include "platform/wide_names.h"
#endif

namespace {

TEST(ErrorCodes, EveryOwnCodeHasATextOfItsOwn) {
  // 0 is no code (no failure): the category's text for a value it has no
  // code for.
  const std::string unknown = own_category().message(0);
  std::set<std::string> texts;
  for (int value = static_cast<int>(own_error_first); value <= static_cast<int>(own_error_last);
       ++value) {
    const std::error_code code = static_cast<own_error>(value);
    const std::string text = code.message();
    EXPECT_EQ(&code.category(), &own_category());
    EXPECT_FALSE(text.empty()) << value;
    EXPECT_NE(text, unknown) << value;
    EXPECT_TRUE(texts.insert(text).second) << value << ": the text of another code: " << text;
  }
  EXPECT_EQ(own_category().message(static_cast<int>(own_error_last) + 1), unknown)
      << "a code past own_error_last";
  EXPECT_EQ(std::error_code(own_error::busy).message(), "in use by another run");
}

TEST(ErrorCodes, OwnAndSystemCodesNeverCompareEqual) {
  // The values of the program's codes are small numbers that the system
  // uses too: the category tells them apart.
  for (int value = static_cast<int>(own_error_first); value <= static_cast<int>(own_error_last);
       ++value) {
    EXPECT_NE(std::error_code(static_cast<own_error>(value)), os_error(value)) << value;
    EXPECT_FALSE(is_os_error(static_cast<own_error>(value), {value})) << value;
    EXPECT_TRUE(is_os_error(os_error(value), {value})) << value;
  }
  EXPECT_FALSE(std::error_code()) << "no code is no failure";
  EXPECT_FALSE(os_error(0));
}

#ifndef _WIN32

TEST(ErrorCodes, SystemCodesHaveTheSystemsWords) {
  EXPECT_EQ(os_error(ENOENT).message(), "No such file or directory");
  EXPECT_EQ(os_error(EACCES).message(), "Permission denied");
  EXPECT_EQ(os_error(EXDEV).message(), "Invalid cross-device link");
  EXPECT_EQ(&os_error(EIO).category(), &std::system_category());
}

#else

// FormatMessage's own text of `code`, as it stands.
std::string format_message(DWORD code) {
  wchar_t text[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, 512, nullptr);
  return to_utf8(std::wstring_view(text, n));
}

TEST(ErrorCodes, SystemCodesHaveFormatMessagesWordsWithoutTheirEnd) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                           ERROR_NOT_SAME_DEVICE}) {
    const std::string raw = format_message(code);
    const std::string text = os_error(static_cast<int>(code)).message();
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(std::string_view(".\r\n ").find(text.back()), std::string_view::npos)
        << code << ": the text keeps its end: " << text;
    EXPECT_EQ(raw.substr(0, text.size()), text) << code;
    EXPECT_EQ(raw.find_first_not_of(".\r\n ", text.size()), std::string::npos)
        << code << ": only the end is left out: " << raw;
  }
}

TEST(ErrorCodes, SystemErrorTextHasNoLineEnd) {
  const std::string text = os_error(ERROR_FILE_NOT_FOUND).message();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
}

#endif

}  // namespace
