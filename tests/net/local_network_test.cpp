/*
 * Tests the loopback host check, the rule that decides when an interface list shows a real local
 * network, and HttpClient::LocalNetworkPresent inside a child process that has only a loopback
 * device.
 */
#include "net/local_network.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/http_client.h"

namespace velkor {
namespace {

TEST(LocalNetwork, LoopbackHostsNeedNoNetwork) {
    // Loopback covers all of 127/8, IPv6 ::1 with or without brackets and port, any letter case,
    // and names under localhost.
    for (const char* host : {"127.0.0.1", "127.0.0.1:8600", "127.1.2.3", "localhost",
                             "LOCALHOST:80", "::1", "[::1]:8600", "a.localhost"}) {
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    }
    for (const char* host : {"192.168.1.10", "10.0.0.1:80", "board.example.com", "128.0.0.1",
                             "localhost.example.com", "", "[2001:db8::1]:80"}) {
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
    }
}

TEST(LocalNetwork, OnlyRealInterfaceAddressesCount) {
    InterfaceAddress lo{true, true, "127.0.0.1"};
    InterfaceAddress lo6{true, true, "::1"};
    InterfaceAddress eth{true, false, "192.168.1.5"};
    InterfaceAddress ethDown{false, false, "192.168.1.5"};
    InterfaceAddress linkLocal{true, false, "fe80::1"};
    InterfaceAddress global6{true, false, "2001:db8::5"};
    InterfaceAddress hostsEntry{true, false, "127.0.1.1"};

    EXPECT_FALSE(ShowsLocalNetwork({}));
    EXPECT_FALSE(ShowsLocalNetwork({lo, lo6}));
    // Per these cases, an entry counts only with its first flag set and its second clear, and only
    // if its address is neither link-local nor in 127/8.
    EXPECT_FALSE(ShowsLocalNetwork({lo, ethDown, linkLocal, hostsEntry}));
    EXPECT_TRUE(ShowsLocalNetwork({lo, eth}));
    EXPECT_TRUE(ShowsLocalNetwork({lo, linkLocal, global6}));
}

// A child in a fresh network namespace has nothing but a loopback device: the machine
// without a network, for real.
TEST(LocalNetwork, MachineWithOnlyLoopbackHasNoNetwork) {
    // unshare changes only the calling process, so the child takes the new namespace and the test
    // runner keeps its own network.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit code 77 reports that the namespace could not be created, so the parent skips the
        // test instead of failing it.
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        bool remote = HttpClient::LocalNetworkPresent("board.example.com");
        bool local = HttpClient::LocalNetworkPresent("127.0.0.1:8600");
        // The remote host must report no network while the loopback host still reports one.
        _exit(!remote && local ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission for a network namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velkor
