#pragma once
// Whether the server can be reached, as the session's own requests find it: the connection
// counts as interrupted once a request got no answer (unless a request that went out later
// was answered meanwhile), and as connected again with the next answer. It also remembers
// when the server last answered.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "net/transport.h"

namespace velkor {

inline constexpr std::string_view kConnectedText = "已连接";
inline constexpr std::string_view kInterruptedText = "连接中断，正在重试…";

// The status bar's text: kConnectedText, or kInterruptedText followed by the local time of the
// server's last answer ("最后更新 9:05:02") when there was one.
std::string ConnectionStateText(bool interrupted, std::chrono::system_clock::time_point lastAnswer);

class ConnectionListener {
  public:
    virtual ~ConnectionListener() = default;
    // The state changed; called on the thread whose request changed it, in the order of the
    // changes. lastAnswer is the wall-clock time of the server's last answer (the epoch when
    // it never answered).
    virtual void ConnectionChanged(bool interrupted,
                                   std::chrono::system_clock::time_point lastAnswer) = 0;
};

class ConnectionWatch {
  public:
    using Steady = std::chrono::steady_clock::time_point;
    using Wall = std::chrono::system_clock::time_point;

    explicit ConnectionWatch(ConnectionListener& listener) : listener_(listener) {}

    // One request's outcome: started when it went out, finished (and wallNow) when its
    // result came. A request the program cut short tells nothing.
    void Report(PeerReach reach, Steady started, Steady finished, Wall wallNow);

    bool Interrupted() const;
    Wall LastAnswer() const;

  private:
    ConnectionListener& listener_;
    mutable std::mutex mutex_;
    bool interrupted_ = false;
    Steady lastAnswerSteady_{};
    Wall lastAnswer_{};
};

}  // namespace velkor
