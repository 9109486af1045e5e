#include "platform/random.h"

#include <random>

namespace velkor {

int RandomBelow(int n) {
    if (n < 1) return 0;
    // One generator per thread, seeded once: reseeding from the clock in seconds would give
    // the same draw again within a second.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

}  // namespace velkor
