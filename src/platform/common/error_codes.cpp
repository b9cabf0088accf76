// The program's own error codes and their texts.
#include "platform/error_codes.h"

#include <algorithm>
#include <string>

namespace {

class own_error_category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "polderix"; }

  // No default: the compiler sees to it that every code has its text.
  std::string message(int value) const override {
    switch (static_cast<own_error>(value)) {
      case own_error::not_plain:
        return "not a plain file";
      case own_error::busy:
        return "in use by another run";
      case own_error::changed:
        return "changed while it was converted";
      case own_error::foreign:
        return "belongs to another user";
    }
    return "unknown error";
  }
};

}  // namespace

const std::error_category& own_category() {
  static const own_error_category category;
  return category;
}

std::error_code make_error_code(own_error code) {
  return {static_cast<int>(code), own_category()};
}

bool is_os_error(std::error_code code, std::initializer_list<int> values) {
  return code.category() == os_category() &&
         std::find(values.begin(), values.end(), code.value()) != values.end();
}
