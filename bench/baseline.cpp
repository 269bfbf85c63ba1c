// The yardstick: the least any server can do for the readers' traffic on this
// machine. A blocking recvfrom, then sendto: the 9-byte acknowledgement for
// every datagram of 9 bytes or more, and a second, 41-byte datagram (the size
// of the automatic reply) when bytes 0..8 differ from the previous datagram's.
// No decoding, no texts, no window: what the program does beyond this is the
// price of what it shows. Same receive buffer request as the program, so that
// the ratio compares work rather than queue room.
#include "bench/benchutil.h"

#include "net/udpendpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    requireIsolatedNetwork("rfidbench_baseline");
    const int port = argc > 1 ? std::atoi(argv[1]) : bench::kBaselinePort;
    // Outlives no benchmark: the client normally ends it long before this.
    alarm(argc > 2 ? unsigned(std::atoi(argv[2])) : 3600u);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    const int asked = kSocketReceiveBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(uint16_t(port));
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        std::perror("bind");
        return 1;
    }
    int granted = 0;
    socklen_t glen = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &glen);
    std::printf("READY %d %d\n", port, granted);
    std::fflush(stdout);

    unsigned char buffer[1024];
    unsigned char last[9] = {};   // like the program, nine zero bytes to start with
    unsigned char ack[bench::kAckSize];
    unsigned char reply[bench::kReplySize];
    std::memset(reply, ' ', sizeof reply);
    reply[0] = 0x5A;
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("recvfrom");
            return 1;
        }
        if (n < 9)
            continue;
        ack[0] = 0x69;
        std::memcpy(ack + 1, buffer + 1, 8);
        ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<sockaddr *>(&from), len);
        if (std::memcmp(buffer, last, 9) != 0) {
            std::memcpy(last, buffer, 9);
            std::memcpy(reply + 1, buffer + 5, 2);   // device number, as the reply carries it
            ::sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }
}
