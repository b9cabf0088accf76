// Formatted messages and prompts on standard output, through the platform
// layer.
#pragma once

#include <string>

// From now on, what the two calls below write is appended to `*sink` instead
// of going to standard output; null sends it to standard output again. Option
// mode collects each file's messages so as to tell them, named, on standard
// error.
void collect_messages(std::string* sink);

// Writes `text` to standard output as it stands.
void print_text(const char* text);

// Writes printf-style formatted text to standard output.
void print_format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
