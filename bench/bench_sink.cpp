// The transport's own limit, for comparison with the bench in the same run:
//   bench_sink sink PORT   reads until the peer half-closes, counting ETX,
//                          then answers with the count and a line end;
//   bench_sink echo PORT   sends every byte back as it arrives.
// One connection, then the program ends; it gives up after a minute without one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "sink") != 0 && std::strcmp(argv[1], "echo") != 0)) {
        std::fprintf(stderr, "usage: bench_sink sink|echo PORT\n");
        return 2;
    }
    const bool echo = std::strcmp(argv[1], "echo") == 0;
    // Whatever happens, the program does not outlive the benchmark by much.
    ::alarm(300);

    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(server, 1) != 0) {
        std::perror("bench_sink: listen");
        return 1;
    }
    pollfd waiting{server, POLLIN, 0};
    if (::poll(&waiting, 1, 60'000) != 1)
        return 1;
    const int peer = ::accept(server, nullptr, nullptr);
    ::close(server);
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    static char buffer[64 * 1024];
    long long etx = 0;
    ssize_t n;
    while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0) {
        if (echo) {
            if (!sendAll(peer, buffer, std::size_t(n)))
                break;
        } else {
            etx += std::count(buffer, buffer + n, '\x03');
        }
    }
    if (!echo) {
        const std::string answer = std::to_string(etx) + '\n';
        sendAll(peer, answer.data(), answer.size());
    }
    ::close(peer);
    return 0;
}
