// SettingsStore::Read on settings files of growing size: the first read parses the file, the
// ones after it only look whether the file changed. Prints the time of one read of each kind.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "model/settings_store.h"

namespace {

// A file of about `bytes` bytes: a long keyword history and the keys the client reads.
std::string MakeFile(std::size_t bytes) {
    char dir[] = "/tmp/velkor-bench-XXXXXX";
    std::string path = std::string(mkdtemp(dir)) + "/Cfg.dat";
    std::ofstream out(path, std::ios::binary);
    out << "[UserInfo]\r\nusernameZorvan=demo\r\nautologinZorvan=1\r\n[Keywords]\r\n";
    std::size_t written = 0;
    for (int i = 100; written < bytes; ++i) {
        std::string line = std::to_string(i) + "=\xC9\xEE\xDB\xDA\xB5\xBD\xB6\xAB\xDD\xB8 40\r\n";
        out << line;
        written += line.size();
    }
    out << "[Setting]\r\nFontSizeZorvan=16\r\n";
    return path;
}

void BM_FirstRead(benchmark::State& state) {
    const std::string path = MakeFile(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        velkor::SettingsStore store(path);  // a fresh store parses the file
        benchmark::DoNotOptimize(store.Read("Setting", "FontSizeZorvan"));
    }
    state.SetLabel(std::to_string(state.range(0)) + " MB");
    unlink(path.c_str());
}

void BM_LaterRead(benchmark::State& state) {
    const std::string path = MakeFile(static_cast<std::size_t>(state.range(0)) << 20);
    velkor::SettingsStore store(path);
    store.Read("Setting", "FontSizeZorvan");
    for (auto _ : state) benchmark::DoNotOptimize(store.Read("Setting", "FontSizeZorvan"));
    state.SetLabel(std::to_string(state.range(0)) + " MB");
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_FirstRead)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRead)->Arg(1)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
