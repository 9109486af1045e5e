// NoticeStore::Publish on a file database: one publisher, and many at once (their writes
// share commits). Prints publications per second; no HTTP involved, so the figure is what the
// storage side of a publish costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "clock.h"
#include "notice_index.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "schema.h"

namespace {

using namespace velkor::server;

// Benchmark threads map onto members 1 to 64, so the 16-thread run publishes as 16 different
// members.
constexpr int kMembers = 64;

struct Board {
    // Loading the regions throws on failure. A leftover directory for this process id is removed
    // first, then the schema, index and members bench1 to bench64 are written in one Write.
    Board() {
        std::string error;
        if (!regions.Load(DefaultRegionsDir(), error)) throw std::runtime_error(error);
        dir = std::filesystem::temp_directory_path() /
              ("velkor-publish-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = std::make_unique<Database>((dir / "board.db").string());
        db->Write([&](Connection& conn) {
            CreateSchema(conn);
            EnsureNoticeIndex(conn, regions.Places());
            for (int i = 1; i <= kMembers; ++i) {
                conn.Prepared(
                        "INSERT INTO members (username, password_salt, password_hash, "
                        "daily_quota, registered_at) VALUES (?, '', '', 0, 0)")
                    ->BindAll("bench" + std::to_string(i))
                    .Run();
            }
        });
        store = std::make_unique<NoticeStore>(*db, regions.Places());
    }
    // Teardown runs in order: the store is released before the database it uses, and both before
    // their files are deleted.
    ~Board() {
        store.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
    RegionData regions;
    std::filesystem::path dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<NoticeStore> store;
    // The counter is shared by all threads, so every publication gets distinct content text.
    std::atomic<int64_t> serial{0};
};

// A function-local static builds a single board on first use. The one- and sixteen-thread runs all
// publish into it, so its notices accumulate.
Board& SharedBoard() {
    static Board board;
    return board;
}

void BM_Publish(benchmark::State& state) {
    Board& board = SharedBoard();
    // thread_index picks the member, e.g. thread 3 publishes as member 4, bench4.
    int64_t member = 1 + state.thread_index() % kMembers;
    NoticeDraft d;
    d.memberId = member;
    d.userName = "bench" + std::to_string(member);
    d.code = "上海";
    d.startCity = "上海";
    d.tel = "Tel:021-99990000";
    d.tel2 = "测试";
    d.company = "测试";
    int64_t now = NowSeconds();
    for (auto _ : state) {
        d.content = "外高桥提箱去宁波北仑 40HQ " + std::to_string(board.serial.fetch_add(1));
        auto result = board.store->Publish(d, now);
        // Any outcome other than Added marks the run as failed rather than counting it.
        if (result.outcome != PublishOutcome::Added) state.SkipWithError("not added");
    }
    state.SetItemsProcessed(state.iterations());
}
// UseRealTime makes items per second a wall-clock rate across all threads together, with each case
// run for at least 3 s.
BENCHMARK(BM_Publish)->Threads(1)->Threads(16)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
