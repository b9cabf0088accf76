// Formatted messages and prompts on standard output, through the platform
// layer.
#pragma once

// Writes `text` to standard output as it stands.
void print_text(const char* text);

// Writes printf-style formatted text to standard output.
void print_format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
