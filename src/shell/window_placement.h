#pragma once
// Where a new top-level window appears. Without a window manager every window would open at
// the screen's corner, one on top of the other; with one, windows without a parent land
// wherever the manager likes. So the program places them itself: over the window they belong
// to (the main window, the composer), each further one a step lower and to the right of one
// still open at that spot, always inside the screen's working area.

class QWidget;

namespace velkor {

// The distance between two cascaded windows, in both directions.
inline constexpr int kCascadeStep = 28;

// Moves window (not yet shown, at its intended size) to its place relative to anchor (any
// widget of the owning window; null or hidden: the screen's centre).
void PlaceNewWindow(QWidget* window, const QWidget* anchor);

}  // namespace velkor
