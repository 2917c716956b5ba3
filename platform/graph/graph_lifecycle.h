// Process exit handling of the graphics library, called by the runtime.
#pragma once

namespace graph {

// Takes the window down and joins its thread, if graphics were started.
void StopGraph();

}  // namespace graph
