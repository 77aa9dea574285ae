#pragma once
// A blocking TCP connection to a port on loopback, as the load benchmarks'
// clients use it: no Nagle delay, a 10 s receive time-out. fd() is -1 when
// the connection could not be made.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class LoopbackSocket {
public:
    explicit LoopbackSocket(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A blocking keep-alive HTTP/1.1 client on loopback. get() returns the whole
// answer (head and body, the body as long as its Content-Length) as received,
// or an empty string when the exchange failed.
class LoopbackHttpClient : private LoopbackSocket {
public:
    explicit LoopbackHttpClient(std::uint16_t port) : LoopbackSocket(port) {}
    std::string get(const std::string &target, const std::string &cookie = std::string()) {
        if (fd() < 0) return {};
        std::string req = "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
        req += "\r\n";
        if (::send(fd(), req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return {};
        std::string in;
        char buf[16384];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = in.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    const size_t at = in.find("Content-Length: ");
                    length = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
                }
            }
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length) break;
            const ssize_t n = ::recv(fd(), buf, sizeof buf, 0);
            if (n <= 0) return {};
            in.append(buf, size_t(n));
        }
        return in;
    }
};
