// Device paths ("/dev/tty7", "/dev/dri/card0") written by hand: the C
// library's formatting would bring in pages of code and tables that
// nothing else on the console's way needs, and every page a process
// touches stays in its memory until it ends.
#pragma once

namespace graph {

// Writes 0 <= number < 100 in decimal at `end`, then a NUL.
inline void WriteDeviceNumber(char* end, int number) {
    if (number >= 10) *end++ = static_cast<char>('0' + number / 10);
    *end++ = static_cast<char>('0' + number % 10);
    *end = '\0';
}

}  // namespace graph
