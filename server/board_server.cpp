#include "board_server.h"

#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "board_scripts.h"
#include "clock.h"
#include "wire/protocol.h"

namespace velkor::server {
namespace {

std::string LibraryRefusal(int status) {
    switch (status) {
        case 400:
            return "bad request\n";
        case 404:
            return "not found\n";
        case 405:
            return "method not allowed\n";
        case 413:
            return "payload too large\n";
        case 414:
            return "query too long\n";
        default:
            return "refused\n";
    }
}

// The bound address, or the machine's name when the server listens on every address.
std::string DefaultPublicHost(const std::string& listenHost, int port) {
    std::string host = listenHost;
    if (host.empty() || host == "0.0.0.0" || host == "::") {
        char name[256] = {};
        host = ::gethostname(name, sizeof name - 1) == 0 && name[0] ? name : "127.0.0.1";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    return host + ":" + std::to_string(port);
}

// Whether text reads as an IPv4 or IPv6 address (digits, hex, dots and colons only).
bool LooksLikeAddress(std::string_view text) {
    if (text.empty() || text.size() > 45) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& proxies) {
    if (std::find(proxies.begin(), proxies.end(), req.remote_addr) == proxies.end()) {
        return req.remote_addr;
    }
    // The balancer appends the address it saw; what comes before is the client's own word.
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    size_t comma = forwarded.rfind(',');
    std::string_view last = comma == std::string::npos
                                ? std::string_view(forwarded)
                                : std::string_view(forwarded).substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return LooksLikeAddress(last) ? std::string(last) : req.remote_addr;
}

// The request's target as the client sent it, with the query string the front set aside.
std::string FullTarget(const httplib::Request& req) {
    const std::string* query = ConnectionFront::CurrentQuery();
    return query == nullptr ? req.target : req.target + "?" + *query;
}

// The library parses requests and writes replies; the connection front does the socket work,
// so the library's own accept loop and per-connection threads are never used.
class LibraryServer : public httplib::Server {
  public:
    using httplib::Server::process_request;
    // The bound socket, now the front's.
    int TakeListenSocket() { return svr_sock_.exchange(INVALID_SOCKET); }
};

BoardServer::BoardServer(BoardContext& context)
    : context_(context),
      http_(std::make_unique<LibraryServer>()),
      watch_([this](std::vector<std::pair<uint64_t, std::string>> replies) {
          SendWoken(std::move(replies));
      }) {
    AddAllScripts(router_, context_);
    changeListener_ = context_.notices.AddChangeListener([this](const Notice& n) {
        // Before the hub: a watcher registered after this reads the new id, one before is woken.
        int64_t newest = newestNotice_.load();
        while (n.id > newest && !newestNotice_.compare_exchange_weak(newest, n.id)) {
        }
        cache_.NoticeChanged(n);
        context_.market.NoticeChanged(n);
        watch_.NoticeChanged(n);
    });
    messageListener_ = context_.social.AddMessageListener(
        [this](int64_t receiver, int64_t id) { watch_.MessageArrived(receiver, id); });
    // Parameters travel in the query string; a POST has no body worth more than this.
    http_->set_payload_max_length(4096);

    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res);
    };
    http_->Get(".*", handler);
    http_->Post(".*", handler);
    // The clients' POSTs carry no body and often no Content-Length, which the library would
    // refuse or wait on; they are answered before it reads a body. A request that does
    // announce a body goes the normal way, so the body is read and the connection stays in step.
    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "POST" || req.has_header("Transfer-Encoding") ||
            req.get_header_value<uint64_t>("Content-Length") > 0) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        Handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Requests the library itself refuses (bad request line, too long, other methods) get a
    // short reason too.
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(LibraryRefusal(res.status), "text/plain");
        }
    });
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log_.Write(ClientAddress(req, context_.options.trustedProxies), req.method, FullTarget(req),
                   res.status);
    });
}

BoardServer::~BoardServer() {
    context_.notices.RemoveChangeListener(changeListener_);
    context_.social.RemoveMessageListener(messageListener_);
}

void AddAllScripts(Router& router, BoardContext& ctx) {
    AddListScripts(router, ctx);
    AddPublishScripts(router, ctx);
    AddMarkScripts(router, ctx);
    AddAccountScripts(router, ctx);
    AddContactScripts(router, ctx);
    AddPortalScripts(router, ctx);
    AddMarketScripts(router, ctx);
}

bool BoardServer::Bind(std::string& error) {
    const ServerOptions& o = context_.options;
    if (!o.accessLog.empty() && !log_.Open(o.accessLog, error)) return false;
    if (o.listenPort == 0) {
        port_ = http_->bind_to_any_port(o.listenHost);
        if (port_ <= 0) {
            error = "cannot listen on " + o.listenHost + ":0";
            return false;
        }
    } else {
        if (!http_->bind_to_port(o.listenHost, o.listenPort)) {
            error = "cannot listen on " + o.listenHost + ":" + std::to_string(o.listenPort);
            return false;
        }
        port_ = o.listenPort;
    }
    context_.publicHost =
        o.publicHost.empty() ? DefaultPublicHost(o.listenHost, port_) : o.publicHost;

    FrontLimits limits;
    limits.workers = o.threads;
    limits.keepAliveMax = o.keepAliveMax;
    limits.keepAliveIdle = std::chrono::seconds(o.keepAliveSeconds);
    limits.headDeadline = std::chrono::seconds(o.headTimeoutSeconds);
    limits.perAddress = o.maxPerAddress;
    limits.maxConnections = o.maxConnections;
    // Leave descriptors for the database, the log and the update files.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        limits.maxConnections =
            std::max(16, std::min(limits.maxConnections, static_cast<int>(files.rlim_cur) - 64));
    }
    front_ = std::make_unique<ConnectionFront>(
        http_->TakeListenSocket(), limits,
        [this](httplib::Stream& stream, bool last, bool& closed) {
            return http_->process_request(stream, last, closed, {});
        },
        [this](const std::string& address, int status) { log_.Write(address, "-", "-", status); });
    front_->SetHeldEnded([this](uint64_t ticket) { watch_.Remove(ticket); });
    front_->SetQueryAside(true);
    return true;
}

void BoardServer::SendWoken(std::vector<std::pair<uint64_t, std::string>> replies) {
    if (!front_) return;
    std::vector<std::pair<uint64_t, HeldReply>> held;
    held.reserve(replies.size());
    // Watchers woken together mostly share a reply text.
    std::string lastText, lastBody;
    for (auto& [ticket, text] : replies) {
        if (text != lastText) {
            lastBody = Reply::Encoded(text).body;
            lastText = std::move(text);
        }
        held.emplace_back(ticket, HeldReply{"text/plain", lastBody});
    }
    front_->Answer(std::move(held));
}

void BoardServer::Watch(const httplib::Request& req, std::string_view query,
                        httplib::Response& res) {
    Reply reply;
    try {
        Params params = Params::Parse(query);
        RequestInfo info{req.remote_addr, req.get_header_value("Host"), NowSeconds()};
        WatchRequest request = ReadWatchRequest(context_, params, info);
        // Registered before the check, so a change committed in between wakes it.
        const uint64_t ticket = ConnectionFront::CurrentTicket();
        if (ticket != 0) watch_.Add(ticket, request);
        if (const uint64_t generation = context_.storage.Generation();
            generation != newestGeneration_.load()) {
            const int64_t stored = context_.notices.NewestNoticeId();
            int64_t newest = newestNotice_.load();
            while (stored > newest && !newestNotice_.compare_exchange_weak(newest, stored)) {
            }
            newestGeneration_ = generation;
        }
        std::vector<std::string> news = WatchNews(context_, request, newestNotice_.load());
        if (news.empty() && ticket != 0) {
            ConnectionFront::HoldCurrent(std::chrono::seconds(context_.options.watchQuietSeconds),
                                         {"text/plain", Reply::Encoded(WatchReplyText({})).body});
            res.status = 200;
            return;
        }
        if (ticket != 0) watch_.Remove(ticket);
        reply = Reply::Encoded(WatchReplyText(news));
    } catch (const TokenRefusal&) {
        reply = Reply::Encoded(reply::kTokenRefused);
    } catch (const BadRequest& e) {
        reply.status = e.Status();
        reply.body = std::string(e.what()) + "\n";
    } catch (const std::exception& e) {
        std::cerr << "error in " << req.path << ": " << e.what() << std::endl;
        reply.status = 500;
        reply.body = "internal error\n";
    }
    if (const uint64_t ticket = ConnectionFront::CurrentTicket();
        ticket != 0 && reply.status != 200) {
        watch_.Remove(ticket);
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
}

bool BoardServer::Run() { return front_ && front_->Run(); }

void BoardServer::Stop() {
    if (front_) front_->Stop();
}

Reply BoardServer::Dispatch(const httplib::Request& req, std::string_view query) {
    const Script* script = router_.Find(req.path);
    if (!script) throw BadRequest("no such script", 404);
    Params params = Params::Parse(query);
    RequestInfo info{ClientAddress(req, context_.options.trustedProxies),
                     req.get_header_value("Host"), NowSeconds()};
    return (*script)(params, info);
}

void BoardServer::Handle(const httplib::Request& req, httplib::Response& res) {
    // The query string as sent: set aside by the front (see ConnectionFront::SetQueryAside),
    // or still in the target.
    const std::string fullTarget = FullTarget(req);
    std::string_view target = fullTarget;
    size_t mark = target.find('?');
    std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);
    // --watch-quiet 0: no watch script (clients poll as before).
    if (req.path == script::kWatchBoard && context_.options.watchQuietSeconds > 0) {
        Watch(req, query, res);
        return;
    }

    // The generation and change number are read before any data, so a stored reply is never
    // newer than its tags.
    uint64_t generation = context_.storage.Generation();
    // A member's own lists are never served from the cache: their session is checked first.
    // The name is read as the scripts will read it, escapes and all.
    bool personal = QueryNames(query, kSessionTokenParam);
    uint64_t changeSeq = cache_.ChangeSeq();
    ReplyCache::Ticket ticket =
        personal ? ReplyCache::Ticket{} : cache_.Begin(fullTarget, generation);
    if (ticket.hit) {
        res.status = 200;
        res.set_content(ticket.hit->body, ticket.hit->contentType);
        return;
    }
    Reply reply;
    try {
        reply = Dispatch(req, query);
    } catch (const TokenRefusal&) {
        reply = Reply::Encoded(reply::kTokenRefused);
    } catch (const StorageUnavailable& e) {
        std::cerr << "database unavailable in " << req.path << ": " << e.what() << std::endl;
        reply.status = 503;
        reply.body = "database unavailable\n";
        reply.contentType = "text/plain";
    } catch (const BadRequest& e) {
        reply.status = e.Status();
        reply.body = std::string(e.what()) + "\n";
        reply.contentType = "text/plain";
    } catch (const std::exception& e) {
        std::cerr << "error in " << req.path << ": " << e.what() << std::endl;
        reply.status = 500;
        reply.body = "internal error\n";
        reply.contentType = "text/plain";
    } catch (...) {
        // Whatever it was, requests waiting for this reply must be let go.
        reply.status = 500;
        reply.body = "internal error\n";
        reply.contentType = "text/plain";
    }
    bool keep = reply.status == 200 && reply.cacheable && !personal;
    if (ticket.lead) {
        std::optional<CachedReply> kept;
        if (keep) kept = CachedReply{reply.body, reply.contentType};
        cache_.Finish(fullTarget, ticket.lead, generation, changeSeq, std::move(kept),
                      reply.changedBy, reply.changeList);
    } else if (keep) {
        cache_.Store(fullTarget, generation, changeSeq, {reply.body, reply.contentType},
                     reply.changedBy, reply.changeList);
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
}

}  // namespace velkor::server
