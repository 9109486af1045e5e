#include "script_router.h"

#include "wire/base64.h"
#include "wire/gbk.h"

namespace velkor::server {

Reply Reply::Encoded(std::string_view utf8Text, bool cacheable) {
    Reply r;
    r.body = Base64Encode(Utf8ToGbk(utf8Text));
    r.cacheable = cacheable;
    return r;
}

Reply Reply::Plain(std::string_view utf8Text) {
    Reply r;
    r.body = Utf8ToGbk(utf8Text);
    r.contentType = "text/plain; charset=GBK";
    return r;
}

Reply Reply::Html(std::string html) {
    Reply r;
    r.body = std::move(html);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

void Router::Add(std::string_view path, Script script) {
    scripts_[std::string(path)] = std::move(script);
}

void Router::AddActions(std::string_view path, ActionTable actions) {
    Add(path, [table = std::move(actions)](const Params& p, const RequestInfo& r) {
        auto it = table.find(p.Action());
        if (it == table.end()) throw BadRequest("unknown action: " + p.Action());
        return it->second(p, r);
    });
}

const Script* Router::Find(std::string_view path) const {
    auto it = scripts_.find(std::string(path));
    return it == scripts_.end() ? nullptr : &it->second;
}

}  // namespace velkor::server
