// Between the Windows console and the interruption handler: the console an
// interruption restores the colour of.
#pragma once

#include <windows.h>

// The console's screen buffer and its own colour, once the console has
// saved it.
void interrupts_use_console(HANDLE console, WORD attributes);
