// velkor-board-server: the reference board server.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "board_generator.h"
#include "board_server.h"
#include "clock.h"
#include "demo_seed.h"
#include "live_feed.h"
#include "notice_index.h"
#include "options.h"
#include "pg/pg_storage.h"
#include "region_data.h"
#include "schema.h"

namespace {

using namespace velkor::server;

void SyncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DbError("open " + path + ": " + std::strerror(errno));
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw DbError("sync " + path + ": " + std::strerror(errno));
}

// A new board file with generated notices: filled under a name of its own without a log or
// syncs, then synced once and renamed into place whole, so a load that stops half-way leaves
// no board behind (only a file the next load removes).
void GenerateNewBoardFile(const std::string& dbPath, const RegionData& regions,
                          const ServerOptions& options) {
    const std::string loading = dbPath + ".loading";
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(loading + suffix, ec);
    }
    auto start = std::chrono::steady_clock::now();
    {
        Database::LogLimits limits;
        limits.bulkLoad = true;
        Database db(loading, limits);
        db.Write([&](Connection& conn) {
            CreateSchema(conn);
            EnsureNoticeIndex(conn, regions.Places());
        });
        if (options.seedDemo) SeedDemoBoard(db, regions, NowSeconds());
        GenerateNotices(db, regions, options.generate, NowSeconds(),
                        static_cast<uint64_t>(NowSeconds()));
    }
    auto generated = std::chrono::steady_clock::now();
    SyncPath(loading);
    std::filesystem::rename(loading, dbPath);
    auto parent = std::filesystem::path(dbPath).parent_path();
    SyncPath(parent.empty() ? "." : parent.string());
    std::chrono::duration<double> took = generated - start;
    std::chrono::duration<double> placed = std::chrono::steady_clock::now() - generated;
    std::cout << "generated " << options.generate << " notices in " << took.count()
              << " s (a new file, synced and put in place in " << placed.count() << " s)"
              << std::endl;
}

// The board file, created and filled as the options say.
std::unique_ptr<Database> OpenBoardFile(const std::string& dbPath, const RegionData& regions,
                                        const ServerOptions& options) {
    std::error_code ec;
    bool fresh = options.generate > 0 && !std::filesystem::exists(dbPath, ec);
    if (fresh) GenerateNewBoardFile(dbPath, regions, options);
    auto db = std::make_unique<Database>(dbPath);
    bool created = db->Write([&](Connection& conn) {
        CreateSchema(conn);
        EnsureNoticeIndex(conn, regions.Places());
        return IsEmptyBoard(conn);
    });
    if (created && options.seedDemo && !fresh) {
        SeedDemoBoard(*db, regions, NowSeconds());
    }
    if (options.generate > 0 && !fresh) {
        auto start = std::chrono::steady_clock::now();
        GenerateNotices(*db, regions, options.generate, NowSeconds(),
                        static_cast<uint64_t>(NowSeconds()));
        auto generated = std::chrono::steady_clock::now();
        // The load's log goes into the database file now rather than under the first
        // requests.
        bool checkpointed = db->CheckpointFully(std::chrono::seconds(60));
        std::chrono::duration<double> took = generated - start;
        std::chrono::duration<double> checkpoint = std::chrono::steady_clock::now() - generated;
        std::cout << "generated " << options.generate << " notices in " << took.count()
                  << " s (log " << (checkpointed ? "checkpointed" : "left for later") << " in "
                  << checkpoint.count() << " s)" << std::endl;
    }
    return db;
}

// The board in a shared PostgreSQL database. The demo board and generated notices are made
// in a scratch file as for one server and copied over in bulk, once, by whichever server
// gets there first.
std::unique_ptr<BoardStorage> OpenSharedBoard(const std::string& url, const RegionData& regions,
                                              const ServerOptions& options) {
    auto storage = std::make_unique<pg::PgStorage>(
        url, regions.Places(), static_cast<size_t>(std::max(1, options.threads)));
    if (!options.seedDemo && options.generate <= 0) return storage;
    storage->WithStartupLock([&] {
        bool empty = storage->Empty();
        if (!empty && options.generate <= 0) return;
        if (!empty) {
            throw std::runtime_error("--generate fills an empty shared board only");
        }
        char scratch[] = "/tmp/velkor-board-XXXXXX";
        if (!mkdtemp(scratch)) throw std::runtime_error("no scratch directory for the load");
        struct Cleanup {
            std::string dir;
            ~Cleanup() {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        } cleanup{scratch};
        auto start = std::chrono::steady_clock::now();
        int64_t copied = 0;
        {
            ServerOptions local = options;
            auto file = OpenBoardFile(cleanup.dir + "/board.db", regions, local);
            copied = storage->LoadFrom(*file);
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "loaded " << copied << " notices into the shared board in " << took.count()
                  << " s" << std::endl;
    });
    return storage;
}

int Serve(const ServerOptions& options) {
    RegionData regions;
    std::string error;
    std::string regionsDir = options.regionsDir.empty() ? DefaultRegionsDir() : options.regionsDir;
    if (!regions.Load(regionsDir, error)) {
        std::cerr << "velkor-board-server: " << error << " (use --regions DIR)\n";
        return 1;
    }

    std::string dbPath = options.dbPath.empty() ? DefaultDbPath() : options.dbPath;
    std::unique_ptr<Database> db;
    std::unique_ptr<BoardStorage> shared;
    std::unique_ptr<BoardContext> context;
    if (pg::IsPostgresUrl(dbPath)) {
        if (options.simulateSeconds > 0) {
            std::cerr << "velkor-board-server: --simulate needs a board file, not a database URL\n";
            return 1;
        }
        try {
            shared = OpenSharedBoard(dbPath, regions, options);
        } catch (const std::exception& e) {
            // The URL may carry a password: it is not repeated.
            std::cerr << "velkor-board-server: database: " << e.what() << "\n";
            return 1;
        }
        context = std::make_unique<BoardContext>(*shared, regions, options);
    } else {
        std::error_code ec;
        auto parent = std::filesystem::path(dbPath).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        try {
            db = OpenBoardFile(dbPath, regions, options);
        } catch (const DbError& e) {
            std::cerr << "velkor-board-server: database " << dbPath << ": " << e.what() << "\n";
            return 1;
        }
        context = std::make_unique<BoardContext>(*db, regions, options);
    }
    BoardServer server(*context);
    if (!server.Bind(error)) {
        std::cerr << "velkor-board-server: " << error << "\n";
        return 1;
    }

    // SIGINT and SIGTERM are taken by one waiting thread; every other thread has them
    // blocked, so the server is stopped from ordinary code, never from a signal handler.
    // SIGUSR1 wakes the waiter when the server ends on its own.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        // A stop that comes before the server runs would be lost; repeat it until it ends.
        while (!finished) {
            server.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // Every list of places reads its ids from memory from the first request on; the storage
    // prepares them before the first request and starts its background indexing.
    auto preparing = std::chrono::steady_clock::now();
    context->storage.StartBackground();
    std::chrono::duration<double> prepared = std::chrono::steady_clock::now() - preparing;
    // Beside the load's figures (the first line is "listening on" otherwise).
    if (options.generate > 0) {
        std::cout << "lists prepared in " << prepared.count() << " s" << std::endl;
    }
    std::unique_ptr<LiveFeed> feed;
    if (options.simulateSeconds > 0) {
        feed = std::make_unique<LiveFeed>(*context, options.simulateSeconds);
        feed->Start();
    }

    // The market figures read every notice's facts once; done now rather than by the first
    // request that asks for them.
    // A database that cannot be read now leaves the rest to the first request that asks.
    const bool generated = options.generate > 0;
    std::thread marketWarm([&context, generated] {
        try {
            auto reading = std::chrono::steady_clock::now();
            context->market.CatchUp();
            std::chrono::duration<double> read = std::chrono::steady_clock::now() - reading;
            // Benchmarks of a generated board wait for this line before they measure.
            if (generated) {
                std::cout << "market figures read in " << read.count() << " s" << std::endl;
            }
        } catch (const std::exception& e) {
            std::cerr << "market figures not read yet: " << e.what() << std::endl;
        }
    });

    std::cout << "listening on " << options.listenHost << ":" << server.Port() << std::endl;
    bool ok = server.Run();
    context->market.StopLoading();
    marketWarm.join();

    finished = true;
    kill(getpid(), SIGUSR1);
    waiter.join();
    if (feed) feed->Stop();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that goes away mid-reply must not end the server.
    signal(SIGPIPE, SIG_IGN);
    // Everything the server creates (database, its journals, the access log) is the owner's.
    umask(077);
    // Every waiting connection holds a descriptor: allow as many as the system lets us.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    ParsedOptions parsed = ParseOptions(args);
    if (!parsed.options) {
        std::cerr << "velkor-board-server: " << parsed.error << "\n" << HelpText();
        return 2;
    }
    if (parsed.options->help) {
        std::cout << HelpText();
        return 0;
    }
    return Serve(*parsed.options);
}
