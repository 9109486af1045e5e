#pragma once
// Test doubles for the session logic: a transport that answers from a script and records
// what was asked, and a sleeper that only records its pauses.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/sleeper.h"
#include "net/transport.h"

namespace velkor::testing_support {

struct SentRequest {
    std::string verb, host, path;
    ReplyMode mode;
};

class ScriptedTransport : public Transport {
  public:
    // Answers by host and path; unscripted requests get "Error".
    std::function<std::string(const SentRequest&)> answer;

    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode mode) override {
        SentRequest r{std::string(verb), std::string(host), std::string(path), mode};
        std::lock_guard lock(mutex_);
        sent.push_back(r);
        return answer ? answer(r) : std::string(kErrorReply);
    }

    std::vector<SentRequest> sent;

  private:
    std::mutex mutex_;
};

class RecordingSleeper : public Sleeper {
  public:
    void SleepMs(int ms) override { pauses.push_back(ms); }
    std::vector<int> pauses;
};

}  // namespace velkor::testing_support
