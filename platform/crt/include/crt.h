// crt.h - keyboard query for the terminal on standard input.
#pragma once

// True when a keystroke waits at the terminal. Returns at once and never
// reads the keystroke out. While the program runs in the background the
// keys belong to the shell and this stays false; a terminal that has hung
// up counts as a keystroke, as does any input or end of input when standard
// input is a pipe or a file, and a closed standard input.
bool KeyPressed();
