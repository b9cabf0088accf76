// Between the POSIX console and the interruption handler: the terminal that
// an interruption writes the colour reset to.
#pragma once

// The descriptor of the terminal the console writes to (-1 for none).
void interrupts_use_terminal(int fd);
