/*
 * Parses the advertisement sign reply and builds the portal URLs from a host. ParseAdvertSign
 * counts UTF-8 characters, not bytes, through CharOffset.
 */
#include "app/portal.h"

#include "net/transport.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// Byte offset of the n-th character (0-based) of a UTF-8 text, or npos past its end.
size_t CharOffset(std::string_view text, size_t n) {
    size_t i = 0;
    for (size_t count = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so only lead bytes are counted as characters.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == n) return i;
    }
    return std::string_view::npos;
}

}  // namespace

AdvertSign ParseAdvertSign(std::string_view reply) {
    AdvertSign sign;
    if (reply.empty() || reply == kErrorReply) return sign;
    // The first byte of the reply is tested directly.
    sign.loginAdvert = reply[0] == '1';
    size_t third = CharOffset(reply, 2);
    if (third == std::string_view::npos) return sign;
    // Example: the reply "1,1,hi@@x" gives loginAdvert true and third character '1', which means
    // Text. Text starts at the fifth character, 'h', and ends before "@@", giving "hi". Without
    // "@@", find returns npos and the whole rest is kept.
    if (reply[third] == '1') {
        sign.mainArea = AdvertArea::Text;
        size_t fifth = CharOffset(reply, 4);
        if (fifth != std::string_view::npos) {
            std::string_view rest = reply.substr(fifth);
            sign.text = std::string(rest.substr(0, rest.find("@@")));
        }
    } else if (reply[third] == '2') {
        sign.mainArea = AdvertArea::Alternative;
    }
    return sign;
}

std::string LoginAdvertUrl(std::string_view host) {
    return "http://" + std::string(host) + "/vexor/client/myinfos/loginadv.asp";
}

std::vector<std::string> PortalPageUrls(std::string_view host, const ServerSession& session) {
    const std::string base = "http://" + std::string(host);
    // The city is encoded once and reused as welcome's msg_code.
    const std::string city = UrlEncode(session.city);
    return {
        base + "/vexor/client/myinfos/adv01.asp?city=" + city,
        base + "/vexor/client/myinfos/adv02.asp?city=" + city,
        base + "/vexor/client/myinfos/softtop.asp?city=" + city,
        base + "/vexor/client/welcome.asp?userid=" + std::to_string(session.userId) +
            "&msg_code=" + city,
    };
}

std::string PortalHomeUrl(std::string_view host) { return "http://" + std::string(host) + "/"; }

}  // namespace velkor
