#pragma once
// Starts the real velkor-board-server on a free loopback port with a database in a fresh
// temporary directory, and stops it (and removes the directory) when it goes out of scope.
//
//   TestServer server({"--seed", "demo"});
//   ASSERT_TRUE(server.Ok());
//   client.Request("GET", server.Host(), "/vexor/client/checkhost.htm", ReplyMode::Raw);

#include <sys/types.h>

#include <string>
#include <vector>

namespace velkor::test {

class TestServer {
  public:
    // Extra options for the server; --listen and --db are supplied unless given here.
    explicit TestServer(std::vector<std::string> args = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // True once the server has printed its "listening on" line.
    bool Ok() const { return port_ > 0; }
    // "127.0.0.1:PORT".
    std::string Host() const;
    int Port() const { return port_; }
    // The temporary directory (database and anything a test wants to put beside it).
    const std::string& Dir() const { return dir_; }
    std::string DbPath() const { return dir_ + "/board.db"; }

    // Sends SIGTERM and waits; returns the exit status (-1 when it had to be killed).
    int Stop();
    // Sends SIGKILL (a crash: nothing is flushed or closed) and reaps the process.
    void Kill();
    // Starts the server again after Stop or Kill: the same options, database and port. True
    // once it listens.
    bool Restart();

  private:
    void Launch(std::vector<std::string> args);

    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int port_ = 0;
    int lastPort_ = 0;  // the port of the last run, kept over a stop
    std::string dir_;
};

}  // namespace velkor::test
