/*
 * RequestReach and Download each build an easy handle through NewHandle, add their own header list
 * and callbacks, and run it in Perform, which drives a private multi handle registered in
 * transfers_. Header callbacks record the announced Content-Length and refuse oversized ones. Body
 * callbacks either collect a size-checked reply in memory or stream to a temporary file that
 * replaces the target only after the status, length and fsync checks. AbortInFlight and Close bump
 * a generation counter or set closed_ and wake every registered multi handle, and PerformReach
 * turns the outcome into a PeerReach.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "net/local_network.h"
#include "platform/atomic_file.h"
#include "wire/ascii_text.h"
#include "wire/base64.h"
#include "wire/gbk.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

bool GlobalInit() {
    // Not thread-safe in libcurl itself; a function-local static runs it exactly once.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// On any append failure the partial list is freed and a null HeaderList comes back, which callers
// test with headers &&.
HeaderList MakeHeaders(std::initializer_list<const char*> lines) {
    curl_slist* list = nullptr;
    for (const char* line : lines) {
        curl_slist* next = curl_slist_append(list, line);
        if (next == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return HeaderList(list);
}

// Both are negative, so a single < 0 test catches a missing length and an unreadable one.
constexpr long long kNoLength = -1;
constexpr long long kBadLength = -2;

// What the headers of the final response said. A redirect starts a new response, so the
// status line resets what an earlier one announced.
struct ReplyHeaders {
    long long contentLength = kNoLength;
    // Largest accepted Content-Length, set by each caller before the transfer.
    long long limit = 0;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

long long ParseContentLength(std::string_view value) {
    value = Trim(value);
    // At most 18 digits: 999999999999999999 is below the long long maximum of about 9.22e18, so n
    // * 10 + digit never overflows.
    if (value.empty() || value.size() > 18) return kBadLength;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return kBadLength;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Returning fewer bytes than were received makes libcurl abort the transfer with an error.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<ReplyHeaders*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers->contentLength = kNoLength;
        return line.size();
    }
    size_t colon = line.find(':');
    // The name is trimmed and compared without case, so "content-length :" matches too.
    if (colon != std::string_view::npos &&
        EqualsIgnoringAsciiCase(Trim(line.substr(0, colon)), "Content-Length")) {
        headers->contentLength = ParseContentLength(line.substr(colon + 1));
        // Refuse an oversized or unreadable announcement before any body is read.
        if (headers->contentLength == kBadLength || headers->contentLength > headers->limit) {
            return 0;
        }
    }
    return line.size();
}

struct ReplyBody {
    ReplyHeaders headers;
    std::string bytes;
};

size_t OnReplyData(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<ReplyBody*>(user);
    size_t n = size * count;
    // Without Content-Length the reply is refused anyway: stop reading at once.
    if (reply->headers.contentLength < 0) return 0;
    // More bytes than announced also abort, so bytes never grows beyond contentLength, which
    // OnHeader already held to the limit.
    if (reply->bytes.size() + n > static_cast<size_t>(reply->headers.contentLength)) return 0;
    reply->bytes.append(data, n);
    return n;
}

struct DownloadSink {
    ReplyHeaders headers;
    int fd = -1;
    unsigned long long written = 0;
};

size_t OnDownloadData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<DownloadSink*>(user);
    size_t n = size * count;
    // Downloads are bounded by the limit alone; a missing Content-Length is accepted here, and the
    // length is checked later only when present.
    if (sink->written + n > static_cast<unsigned long long>(sink->headers.limit)) return 0;
    size_t done = 0;
    // write may store only part of the chunk; the loop retries the rest, repeats on EINTR and
    // fails on any other error or a zero return.
    while (done < n) {
        ssize_t w = write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        done += static_cast<size_t>(w);
    }
    sink->written += n;
    return n;
}

// Options every transfer shares.
CurlHandle NewHandle(const std::string& url, long connectMs, const char* protocols) {
    if (!GlobalInit()) return nullptr;
    CurlHandle h(curl_easy_init());
    if (!h) return nullptr;
    std::string agent = HttpClient::UserAgent();
    CURL* c = h.get();
    // NOSIGNAL keeps libcurl from using signals for timeouts, as transfers on several threads
    // require; the protocol list binds redirects too, at most five of them, and PATH_AS_IS sends
    // "/../" sequences unsquashed.
    bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
    if (!ok) return nullptr;
    return h;
}

bool ValidHost(std::string_view host) {
    // Letters, digits, dots, dashes and underscores are allowed, plus ':' and brackets for a port
    // or an IPv6 literal.
    if (host.empty() || host.size() > 255) return false;
    for (unsigned char c : host) {
        bool allowed =
            std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

// The request path as it goes into the URL. Bytes are passed on as they are, except that
// "#" would end the URL for libcurl, so it travels escaped; control bytes and blanks are
// refused (they cannot be part of a request line).
bool BuildPath(std::string_view path, std::string& out) {
    if (path.empty() || path.front() != '/') return false;
    out.clear();
    out.reserve(path.size());
    for (unsigned char c : path) {
        // Bytes above 0x7F, such as GBK text, pass unchanged. Example: "/a#b" becomes "/a%23b".
        if (c <= 0x20 || c == 0x7F) return false;
        if (c == '#') {
            out += "%23";
        } else {
            out += static_cast<char>(c);
        }
    }
    return true;
}

long ResponseCode(CURL* c) {
    long code = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
    return code;
}

}  // namespace

HttpClient::HttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) { GlobalInit(); }

std::string HttpClient::UserAgent() {
    // The suffix is the steady-clock milliseconds, so the agent string differs between calls made
    // a millisecond apart.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return "Agent" + std::to_string(static_cast<long>(ms));
}

std::string HttpClient::Request(std::string_view verb, std::string_view host, std::string_view path,
                                ReplyMode mode) {
    PeerReach reach = PeerReach::Unreachable;
    return RequestReach(verb, host, path, mode, reach);
}

std::string HttpClient::RequestReach(std::string_view verb, std::string_view host,
                                     std::string_view path, ReplyMode mode, PeerReach& reach) {
    // Until the transfer says otherwise: a request that never went out reached nobody.
    reach = Closed() ? PeerReach::CutShort : PeerReach::Unreachable;
    const std::string error(kErrorReply);
    bool post = verb == "POST";
    // Any verb but GET and POST is refused before anything is sent, and reach keeps the value set
    // above.
    if (!post && verb != "GET") return error;
    std::string builtPath;
    if (!ValidHost(host) || !BuildPath(path, builtPath)) return error;

    std::string url = "http://" + std::string(host) + builtPath;
    CurlHandle h = NewHandle(url, timeouts_.connectMs, "http");
    if (!h) return error;
    CURL* c = h.get();

    ReplyBody reply;
    reply.headers.limit = static_cast<long long>(kMaxReplyBytes);
    // Parameters travel in the query only: a POST has an empty body and no content type.
    // It does announce "Content-Length: 0", which HTTP/1.0 requires of a POST; without it a
    // server may wait for a body until the connection closes.
    HeaderList headers = MakeHeaders({"Accept:", "Content-Type:", "Expect:"});
    bool ok =
        headers && curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        (post ? curl_easy_setopt(c, CURLOPT_POSTFIELDS, "") == CURLE_OK &&
                    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK
              : curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK) &&
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeouts_.totalMs) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnReplyData) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply) == CURLE_OK;
    // Reach is set by PerformReach only when the transfer ran; every earlier return keeps the
    // value set at the top.
    if (!ok || PerformReach(c, reach) != CURLE_OK) return error;
    if (ResponseCode(c) != 200) return error;
    // The whole announced body must be there; a short one means a broken connection.
    if (reply.headers.contentLength < 0 ||
        reply.bytes.size() != static_cast<size_t>(reply.headers.contentLength)) {
        return error;
    }

    // The reply is a NUL-terminated text.
    std::string_view text(reply.bytes);
    // Example: the body "abc\0xyz" becomes "abc"; a body without a NUL is used whole.
    text = text.substr(0, text.find('\0'));
    return mode == ReplyMode::Decoded ? DecodeReply(text) : GbkToUtf8(text);
}

int HttpClient::Download(std::string_view url, const std::string& filePath) const {
    std::string lower(url.substr(0, 8));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) return -1;
    for (unsigned char ch : url) {
        if (ch <= 0x20 || ch == 0x7F) return -1;
    }
    if (filePath.empty()) return -1;

    CurlHandle h = NewHandle(std::string(url), timeouts_.connectMs, "http,https");
    if (!h) return -1;
    CURL* c = h.get();

    std::string temp = UniqueSiblingName(filePath);
    DownloadSink sink;
    sink.headers.limit = static_cast<long long>(kMaxDownloadBytes);
    // O_EXCL makes open fail instead of reusing an existing file at that name; the final mode
    // follows the process umask.
    sink.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (sink.fd < 0) return -1;

    // Example: totalMs 15000 gives 15 and 500 gives 1; a transfer slower than 1 byte per second
    // for that long is aborted.
    long stallSeconds = timeouts_.totalMs < 1000 ? 1 : timeouts_.totalMs / 1000;
    HeaderList headers =
        MakeHeaders({"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"});
    bool ok = headers && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeouts_.downloadTotalMs) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(kMaxDownloadBytes)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink.headers) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnDownloadData) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    ok = ok && Perform(c) == CURLE_OK;
    // An error page saved as the new program would be worse than no download.
    ok = ok && ResponseCode(c) == 200;
    // Without a Content-Length any size up to the limit is accepted; with one, the written count
    // must match it.
    ok = ok && (sink.headers.contentLength < 0 ||
                sink.written == static_cast<unsigned long long>(sink.headers.contentLength));
    // fsync comes before the rename, so the renamed file already holds its data on disk.
    ok = ok && fsync(sink.fd) == 0;
    // close is attempted even after an earlier failure, so the descriptor is released on every
    // path.
    ok = (close(sink.fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), filePath.c_str()) == 0;
    if (!ok) {
        // On any failure the temporary file is removed and the target is left as it was.
        unlink(temp.c_str());
        return -1;
    }
    SyncParentDirectory(filePath);
    return 0;
}

int HttpClient::PerformReach(void* easy, PeerReach& reach) const {
    // Taken before the transfer: an abort during it changes the generation and marks the failure
    // as CutShort rather than Unreachable.
    const std::uint64_t generation = abortGeneration_.load();
    const int result = Perform(easy);
    const bool cut = closed_.load() || abortGeneration_.load() != generation;
    // Success counts as Answered whatever the HTTP status; a failure is CutShort only when this
    // client was closed or aborted meanwhile.
    if (result == CURLE_OK) {
        reach = PeerReach::Answered;
    } else {
        reach = cut ? PeerReach::CutShort : PeerReach::Unreachable;
    }
    return result;
}

int HttpClient::Perform(void* easy) const {
    // Only aborts after this point count: an earlier AbortInFlight does not stop this transfer,
    // while Close does through closed_.
    const std::uint64_t generation = abortGeneration_.load();
    auto aborted = [&] { return closed_.load() || abortGeneration_.load() != generation; };
    if (aborted()) return CURLE_ABORTED_BY_CALLBACK;
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    {
        std::lock_guard lock(transfersMutex_);
        transfers_.insert(multi);
    }
    // A multi handle of its own, so that an abort can wake its wait at once
    // (curl_multi_wakeup) instead of waiting for the next progress callback.
    CURLcode result = CURLE_OK;
    int running = 1;
    for (;;) {
        if (aborted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            // Stays FAILED_INIT when no done message is found for the transfer.
            result = CURLE_FAILED_INIT;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            }
            break;
        }
        // Waits up to 1000 ms for activity or a wakeup, so the abort check runs at least once a
        // second even without curl_multi_wakeup.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    {
        std::lock_guard lock(transfersMutex_);
        // Unregistered under the lock before cleanup, so AbortInFlight never wakes a handle that
        // has been freed.
        transfers_.erase(multi);
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

void HttpClient::AbortInFlight() const {
    // The counter is bumped before the wakeups, so each woken loop sees a changed generation when
    // it checks aborted().
    ++abortGeneration_;
    std::lock_guard lock(transfersMutex_);
    for (void* multi : transfers_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void HttpClient::Close() const {
    // closed_ is set first, so any Perform that starts later returns at once without a transfer.
    closed_.store(true);
    AbortInFlight();
}

std::string HttpClient::DecodeReply(std::string_view base64) {
    // Lenient base64 decoding comes first; the GBK bytes it yields are then turned into UTF-8.
    return GbkToUtf8(Base64DecodeLenient(base64));
}

std::string HttpClient::UrlEncode(std::string_view utf8) { return velkor::UrlEncode(utf8); }

bool HttpClient::LocalNetworkPresent(std::string_view hostToProbe) {
    // A loopback host needs no network interface, so the interface list is not read.
    if (IsLoopbackHost(hostToProbe)) return true;
    return ShowsLocalNetwork(ReadInterfaceAddresses());
}

}  // namespace velkor
