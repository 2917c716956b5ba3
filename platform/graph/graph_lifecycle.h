// Taking the graphics down before the process ends.
#pragma once

namespace graph {

// Takes the window down and joins its thread, if graphics were started.
// Process exit does not need it (the window goes with the process); tests
// use it to start each case without the previous one's window.
void StopGraph();

}  // namespace graph
