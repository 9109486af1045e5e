#pragma once
// Scripts are plain functions from the request's parameters to a reply, found by their path;
// multi-action scripts pick a function by the `action` parameter.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "board_types.h"
#include "request_params.h"

namespace velkor::server {

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    // A list-like reply that depends only on the request and the stored notices; the front
    // may keep it until the next write that changes lists.
    bool cacheable = false;
    // For a cacheable reply: whether a new or newly marked notice changes it. Unset: any does.
    std::function<bool(const Notice&)> changedBy;
    // Names the list the reply shows: replies of one list share changedBy.
    std::string changeList;

    // The normal reply: the Base64 form of the GBK text.
    static Reply Encoded(std::string_view utf8Text, bool cacheable = false);
    // The GBK text itself (host probe, advertisement sign).
    static Reply Plain(std::string_view utf8Text);
    // A portal page, UTF-8.
    static Reply Html(std::string html);
};

struct RequestInfo {
    std::string remoteAddr;
    std::string host;  // the Host header, for links back to this server
    int64_t now = 0;
};

using Script = std::function<Reply(const Params&, const RequestInfo&)>;
using ActionTable = std::map<std::string, Script, std::less<>>;

class Router {
  public:
    void Add(std::string_view path, Script script);
    // A script whose replies are chosen by `action`; an unknown action is a 400.
    void AddActions(std::string_view path, ActionTable actions);
    const Script* Find(std::string_view path) const;

  private:
    std::unordered_map<std::string, Script> scripts_;
};

}  // namespace velkor::server
