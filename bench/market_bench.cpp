// GetMarket.asp's figures on a generated board: the first read of every notice's facts into
// memory, then uncached figures of whole-country, city, province and keyword lists over a day
// and a week (each answer dropped before the next run, as a change on its list would).
//
//   build/bin/market_bench [NOTICES]        (default 1,000,000)
//   MARKET_DB=FILE build/bin/market_bench   (an existing board, e.g. one of --generate)

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board_generator.h"
#include "clock.h"
#include "market_index.h"
#include "notice_index.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "schema.h"

using namespace velkor;
using namespace velkor::server;
using Clock = std::chrono::steady_clock;

namespace {

// Turns a steady_clock duration into fractional milliseconds, so 1,500 µs prints as 1.5.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time: the machine is shared, so wall times include waiting for a core.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds scaled by 1e3 plus nanoseconds divided by 1e6: 2 s and 500,000 ns give 2000.5 ms.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The place codes are split into names, and each name is widened through regions.PrefecturesOf
// before it joins the query. The keywords are split the same way and added as they are.
ListQuery Query(const RegionData& regions, const std::string& code, const std::string& words) {
    ListQuery q;
    AddListPlaces(q, SplitListNames(code),
                  [&regions](std::string_view name) { return regions.PrefecturesOf(name); });
    AddListKeywords(q, SplitListNames(words));
    return q;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t count = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    RegionData regions;
    std::string error;
    if (!regions.Load(DefaultRegionsDir(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::filesystem::path dir;
    std::string path;
    // With a given board, dir stays empty. No notices are generated for it, and the cleanup at the
    // end leaves its file alone.
    if (const char* given = std::getenv("MARKET_DB")) {
        path = given;
    } else {
        dir = std::filesystem::temp_directory_path() /
              ("velkor-market-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "board.db").string();
    }
    {
        // The inner scope destroys the market index, store and database before the temporary
        // directory is removed.
        Database db(path);
        db.Write([&](Connection& conn) {
            CreateSchema(conn);
            EnsureNoticeIndex(conn, regions.Places());
        });
        // Generation and every Figures call share this one now, so the day and week windows cover
        // the same notices in each run.
        const int64_t now = NowSeconds();
        if (!std::getenv("MARKET_DB")) {
            auto t0 = Clock::now();
            GenerateNotices(db, regions, count, now, 1);
            std::printf("generated %lld notices in %.1f s\n", static_cast<long long>(count),
                        Ms(Clock::now() - t0) / 1000);
        }
        NoticeStore notices(db, regions.Places());
        MarketIndex market(notices, regions.Places(), regions.Table());
        auto t0 = Clock::now();
        // This is the timed first read: CatchUp loads every notice's facts, and RowCount reports
        // how many it holds.
        market.CatchUp();
        std::printf("facts of %zu notices read into memory in %.0f ms\n", market.RowCount(),
                    Ms(Clock::now() - t0));

        struct Case {
            const char* name;
            std::string code, words;
        };
        const Case cases[] = {{"whole country", "", ""},
                              {"上海", "上海", ""},
                              {"浙江省", "浙江省", ""},
                              {"上海,宁波,苏州", "上海,宁波,苏州", ""},
                              {"keyword 钢材 (list reader)", "", "钢材"}};
        Notice change;  // on every list above: drops their answers
        change.code = "上海";
        change.content = "上海 宁波 苏州 浙江省 钢材";
        std::printf("%-30s %6s %10s %10s %10s\n", "list", "span", "notices", "median ms", "max ms");
        for (const Case& c : cases) {
            ListQuery q = Query(regions, c.code, c.words);
            for (int hours : {kMarketDayHours, kMarketWeekHours}) {
                std::vector<double> runs, cpu;
                int64_t notices = 0;
                // Fifteen runs each. After sorting, index 15/2 = 7 is the median and back() is the
                // slowest.
                for (int i = 0; i < 15; ++i) {
                    // Dropping the cached answers before every run makes Figures compute each
                    // result afresh.
                    market.NoticeChanged(change);
                    auto t = Clock::now();
                    double c0 = CpuMs();
                    notices = market.Figures(q, hours, now).notices;
                    cpu.push_back(CpuMs() - c0);
                    runs.push_back(Ms(Clock::now() - t));
                }
                std::sort(cpu.begin(), cpu.end());
                std::sort(runs.begin(), runs.end());
                // The last printed value is the median of this thread's CPU time, which is
                // steadier than wall time on a shared machine.
                std::printf("%-30s %6s %10lld %10.1f %10.1f %10.1f\n", c.name,
                            hours == kMarketDayHours ? "day" : "week",
                            static_cast<long long>(notices), runs[runs.size() / 2], runs.back(),
                            cpu[cpu.size() / 2]);
            }
        }
        ListQuery whole;
        auto t = Clock::now();
        // No NoticeChanged comes between these calls, so a cached answer can be returned. The
        // total divided by 1000 gives milliseconds per call.
        for (int i = 0; i < 1000; ++i) market.Figures(whole, kMarketWeekHours, now);
        std::printf("cached answer: %.3f ms\n", Ms(Clock::now() - t) / 1000);
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return 0;
}
