#pragma once
// HttpClient: the stateless request service over libcurl. Safe to call from many threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "net/transport.h"

namespace velkor {

struct HttpTimeouts {
    long connectMs = 5000;
    long totalMs = 30000;
    // Downloads may be large: they get a longer total limit, and a transfer that moves no
    // byte for totalMs is given up as stalled.
    long downloadTotalMs = 600000;
};

class HttpClient : public Transport {
  public:
    // Replies are short texts; a larger announced body is refused rather than allocated.
    static constexpr size_t kMaxReplyBytes = 64u << 20;
    // An update file larger than this is not a real one.
    static constexpr size_t kMaxDownloadBytes = 1024u << 20;

    explicit HttpClient(HttpTimeouts timeouts = {});

    // HTTP/1.0, no body; status 200 and a Content-Length header are required, otherwise
    // "Error". Decoded mode: Base64 -> GBK -> UTF-8; Raw mode: GBK -> UTF-8.
    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode mode = ReplyMode::Decoded) override;
    std::string RequestReach(std::string_view verb, std::string_view host, std::string_view path,
                             ReplyMode mode, PeerReach& reach) override;

    // Fetches url into filePath through a temporary file that replaces filePath only when
    // the whole body arrived. 0 on success, -1 on failure (no file left behind).
    int Download(std::string_view url, const std::string& filePath) const;

    // Base64 text of GBK bytes -> UTF-8.
    static std::string DecodeReply(std::string_view base64);

    // Escapes a UTF-8 text as its GBK bytes for a query string.
    static std::string UrlEncode(std::string_view utf8);

    // False on a machine whose only address is the loopback address. A probe of a loopback
    // host (127.x, localhost, ::1) needs no network: then the test is skipped (true).
    static bool LocalNetworkPresent(std::string_view hostToProbe);

    // "Agent" followed by the milliseconds of the monotonic clock.
    static std::string UserAgent();

    // Ends every transfer in flight at once with "Error" (a cancelled check); requests made
    // afterwards run as usual.
    void AbortInFlight() const override;
    // Ends every transfer in flight and fails every later one at once: the program is
    // closing and must not wait for a peer that does not answer.
    void Close() const;
    bool Closed() const override { return closed_.load(); }

  private:
    // curl_easy_perform that AbortInFlight and Close can cut short.
    int Perform(void* easy) const;
    // Perform for one request: also tells whether the server answered.
    int PerformReach(void* easy, PeerReach& reach) const;

    HttpTimeouts timeouts_;
    mutable std::atomic<std::uint64_t> abortGeneration_{0};
    mutable std::atomic<bool> closed_{false};
    mutable std::mutex transfersMutex_;
    mutable std::set<void*> transfers_;  // the multi handles in flight
};

}  // namespace velkor
