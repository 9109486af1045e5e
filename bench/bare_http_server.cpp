// A cpp-httplib server that answers every request with a short fixed reply, set up like
// velkor-board-server (thread pool, TCP_NODELAY, keep-alive): the ceiling the board's publish
// rate is compared with in bench/server_scale.sh.
//
//   bare_http_server [THREADS]   prints "listening on 127.0.0.1:PORT"

#include <httplib.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    int threads = argc > 1 ? std::atoi(argv[1]) : 32;
    httplib::Server http;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    auto reply = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("QWRkT0s=", "text/plain");
    };
    http.Get(".*", reply);
    http.Post(".*", reply);
    // As in the board server: body-less POSTs are answered before the library waits for a body.
    http.set_pre_routing_handler([reply](const httplib::Request& req, httplib::Response& res) {
        reply(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    int port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    return http.listen_after_bind() ? 0 : 1;
}
