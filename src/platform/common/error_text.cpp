// The descriptions of error codes: the program's own here, the system's from
// its file layer.
#include "platform/files.h"
#include "platform/system_error_text.h"

std::string error_text(int code) {
  switch (code) {
    case err_not_plain:
      return "not a plain file";
    case err_busy:
      return "in use by another run";
    case err_changed:
      return "changed while it was converted";
    case err_foreign:
      return "belongs to another user";
    case err_linked:
      return "has other names";
    default:
      return system_error_text(code);
  }
}
