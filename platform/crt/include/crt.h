// crt.h - keyboard query for the terminal on standard input.
#pragma once

// True when a keystroke waits at the terminal. Returns at once and never
// reads the keystroke out.
bool KeyPressed();
