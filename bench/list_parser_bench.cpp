// ParseInfoList over a 1 MB first-page reply, beside a plain std::string::find scan of the
// same text for every "@@" and "||" (the least any parser must do); the whole reply path as the
// client runs it (Base64, GBK to UTF-8, parse), its two conversions alone, and the same path
// with glibc's iconv in place of the GBK tables. All print bytes/s: the reply path counts the
// bytes received (the Base64 text), the parse the UTF-8 text it reads.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "net/http_client.h"
#include "net/list_parser.h"
#include "wire/base64.h"
#include "wire/gbk.h"

namespace {

// A list reply with count of about `bytes` bytes of UTF-8 records of varied length.
std::string MakeReply(std::size_t bytes) {
    static const char* kContents[] = {
        "深圳到东莞 40尺 重箱 急发",
        "盐田港提柜 去惠州大亚湾 今天下午 价格面议 有动检",
        "广州黄埔 进 大箱 20 重箱 25吨 现金外发 高价急发 双拖 长期合作 诚信第一",
        "回程车 东莞长安 到 深圳蛇口",
    };
    std::string body;
    body.reserve(bytes + 512);
    int id = 900000;
    while (body.size() < bytes) {
        const char* content = kContents[id % 4];
        body += std::to_string(id) + "||深圳||" + std::to_string(id % 3) + "||" + content +
                "||0755-8888" + std::to_string(id % 10000) + "||13800138000||" +
                (id % 5 ? "1" : "") + "||np" + std::to_string(id % 97) + "||5566" +
                std::to_string(id % 1000) + "||user" + std::to_string(id % 500) + "||3||" +
                std::to_string(1000 + id % 400) + "||深圳市顺达物流有限公司||0||" +
                (id % 7 ? "0" : "") + "||2012-03-07 09:" + std::to_string(10 + id % 50) + ":02@@";
        --id;
    }
    return "@@" + std::to_string(900000 - id) + "@@" + body;
}

const std::string& Reply() {
    static const std::string reply = MakeReply(1 << 20);
    return reply;
}

void BM_ParseInfoList(benchmark::State& state) {
    const std::string& reply = Reply();
    velkor::NowTextFn now = [] { return std::string("2012-3-7 9:05:02"); };
    std::size_t records = 0;
    for (auto _ : state) {
        velkor::InfoList list = velkor::ParseInfoList(reply, velkor::ListHeader::WithCount, now);
        records = list.records.size();
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_ParseInfoList)->Unit(benchmark::kMillisecond);

void BM_FindScanReference(benchmark::State& state) {
    const std::string& reply = Reply();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const char* sep : {"@@", "||"}) {
            for (std::size_t p = reply.find(sep); p != std::string::npos;
                 p = reply.find(sep, p + 2)) {
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_FindScanReference)->Unit(benchmark::kMillisecond);

// The reply as it travels: the GBK form of the list, in Base64.
const std::string& Received() {
    static const std::string received = velkor::Base64Encode(velkor::Utf8ToGbk(Reply()));
    return received;
}

const velkor::NowTextFn kNow = [] { return std::string("2012-3-7 9:05:02"); };

void BM_ReplyPath(benchmark::State& state) {
    const std::string& received = Received();
    std::size_t records = 0;
    for (auto _ : state) {
        velkor::InfoList list = velkor::ParseInfoList(velkor::HttpClient::DecodeReply(received),
                                                      velkor::ListHeader::WithCount, kNow);
        records = list.records.size();
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received.size()));
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_ReplyPath)->Unit(benchmark::kMillisecond);

// GBK to UTF-8 as the program did before the tables: glibc iconv from GB18030.
std::string IconvGbkToUtf8(std::string_view gbk) {
    static iconv_t cd = iconv_open("UTF-8", "GB18030");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(gbk.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(gbk.data());
    size_t srcLeft = gbk.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    return out;
}

void BM_ReplyPathWithIconv(benchmark::State& state) {
    const std::string& received = Received();
    for (auto _ : state) {
        velkor::InfoList list =
            velkor::ParseInfoList(IconvGbkToUtf8(velkor::Base64DecodeLenient(received)),
                                  velkor::ListHeader::WithCount, kNow);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received.size()));
}
BENCHMARK(BM_ReplyPathWithIconv)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
    const std::string& received = Received();
    for (auto _ : state) benchmark::DoNotOptimize(velkor::Base64DecodeLenient(received));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

void BM_GbkToUtf8(benchmark::State& state) {
    const std::string gbk = velkor::Utf8ToGbk(Reply());
    for (auto _ : state) benchmark::DoNotOptimize(velkor::GbkToUtf8(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUtf8)->Unit(benchmark::kMillisecond);

void BM_GbkToUtf8WithIconv(benchmark::State& state) {
    const std::string gbk = velkor::Utf8ToGbk(Reply());
    for (auto _ : state) benchmark::DoNotOptimize(IconvGbkToUtf8(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUtf8WithIconv)->Unit(benchmark::kMillisecond);

// The server's side of a list reply: UTF-8 to GBK.
void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string& utf8 = Reply();
    for (auto _ : state) benchmark::DoNotOptimize(velkor::Utf8ToGbk(utf8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
