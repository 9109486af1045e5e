#include "app/sleeper.h"

namespace velkor {

void StoppableSleeper::SleepMs(int ms) { pause_.Pause(std::chrono::milliseconds(ms)); }

void StoppableSleeper::Stop() { pause_.RequestStop(); }

bool StoppableSleeper::Stopped() const { return pause_.Stopping(); }

}  // namespace velkor
