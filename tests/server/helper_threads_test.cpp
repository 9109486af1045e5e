// Work shared with helper threads: every part runs exactly once whatever the helpers are busy
// with, callers on several threads at once included, and a pool without helpers does it all on
// the caller.

#include "helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velkor::server {
namespace {

TEST(HelperThreads, EveryPartRunsOnceForEachOfSeveralCallersAtOnce) {
    for (unsigned helpers : {0u, 1u, 3u}) {
        HelperThreads pool(helpers);
        constexpr int kCallers = 4, kRounds = 200;
        std::vector<std::thread> callers;
        std::atomic<int> wrong{0};
        for (int c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                for (int round = 0; round < kRounds; ++round) {
                    size_t parts = static_cast<size_t>((round + c) % 40);
                    std::vector<std::atomic<int>> runs(parts);
                    pool.Share(parts, [&](size_t i) { runs[i].fetch_add(1); });
                    // Share returned: every call has returned too.
                    for (auto& r : runs) {
                        if (r.load() != 1) ++wrong;
                    }
                }
            });
        }
        for (auto& t : callers) t.join();
        EXPECT_EQ(wrong.load(), 0) << helpers << " helpers";
    }
}

}  // namespace
}  // namespace velkor::server
