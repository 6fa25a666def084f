// Chooses, before the application object exists, the toolkit's plain event dispatcher over
// the GLib one on Linux: the run processes the window's events once per range, and the plain
// dispatcher does that in well under half the time (about 0.3 us against 0.7 us). A choice the
// user made in the environment is kept.
#pragma once

namespace velmora::app {

void UsePlainEventDispatcher();

}  // namespace velmora::app
