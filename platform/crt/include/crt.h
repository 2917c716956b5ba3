// crt.h - keyboard query for the console on standard input.
#pragma once

// True when a keystroke waits at the console. Returns at once and never
// reads the keystroke out. Key releases and a lone Shift, Ctrl, Alt, Caps
// Lock, Num Lock or Scroll Lock are not keystrokes. While the program runs
// in the background of a terminal the keys belong to the shell and this
// stays false; a terminal that has hung up counts as a keystroke, as does
// any input or end of input when standard input is a pipe or a file, and a
// closed standard input.
bool KeyPressed();
