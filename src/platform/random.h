#pragma once

namespace velkor {

// A pseudo-random number in [0, n); 0 when n < 1. Safe from any thread.
int RandomBelow(int n);

}  // namespace velkor
