#pragma once

namespace velmora {

// Brings the application's visible windows to the front, a minimised one restored first: what a
// second launch of the application asks of the first.
void raiseApplicationWindows();

} // namespace velmora
