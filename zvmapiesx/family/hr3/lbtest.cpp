// The raw-socket loopback test: one broadcast frame of the test's own EtherType sent on the
// port's interface, and a wait of up to 5 seconds for it to come back.
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

#include "hr3_internal.h"

using namespace zvhr3;

namespace {

// The test marker; its first two bytes stand where a frame has its EtherType.
constexpr U8 kMarker[7] = {'Z', 'V', 'L', 'B', 'K', '0', '1'};
constexpr U16 kEtherType = (U16)(kMarker[0] << 8 | kMarker[1]);
constexpr size_t kFrameLen = 19, kRecvLen = 260;
constexpr time_t kWaitSeconds = 5;

struct Sockets {
  int fd[2] = {-1, -1};
  ~Sockets() {
    for (int f : fd)
      if (f >= 0) zvos_close(f);
  }
};

void failed(const char *what) { LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() %s failed: %d %s", what, errno, strerror(errno)); }

// A raw socket bound to the interface and the test EtherType; -1 when a step failed.
int openBound(const ADAPTER_INFO *p, const char *role, int *fdOut) {
  int fd = zvos_socket(AF_PACKET, SOCK_RAW, htons(kEtherType));
  *fdOut = fd;
  if (fd < 0) {
    failed("socket()");
    return -1;
  }
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  memcpy(ifr.ifr_name, svc(p), strnlen(svc(p), IFNAMSIZ - 1));
  if (zvos_ioctl(fd, SIOCGIFINDEX, &ifr) < 0) {
    failed("ioctl() SIOCGIFINDEX");
    return -1;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "%s sock %d, %s ifindex %d", role, fd, svc(p), ifr.ifr_ifindex);
  struct sockaddr_ll ll;
  memset(&ll, 0, sizeof ll);
  ll.sll_family = AF_PACKET;
  ll.sll_protocol = htons(kEtherType);
  ll.sll_ifindex = ifr.ifr_ifindex;
  if (zvos_bind(fd, reinterpret_cast<struct sockaddr *>(&ll), sizeof ll) < 0) {
    failed("bind()");
    return -1;
  }
  return 0;
}

bool timeout(int fd, int opt, time_t seconds) {
  struct timeval tv = {seconds, 0};
  return zvos_setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) == 0;
}

void dump(const U8 *b) {
  for (int row = 0; row < 2; ++row) {
    const U8 *r = b + 16 * row;
    LogMsg(ZVMAPI_LOG_DEBUG,
           row ? "0x10 %02X %02X %02X %02X %02X %02X %02X %02X-%02X %02X %02X %02X %02X %02X %02X %02X\n"
               : "0x00 %02X %02X %02X %02X %02X %02X %02X %02X-%02X %02X %02X %02X %02X %02X %02X %02X\n",
           r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
  }
}

}  // namespace

extern "C" {

U32 LoopbackTest(ADAPTER_INFO *p, const U8 mac[6]) {
  if (strnlen(svc(p), sizeof p->service_name) >= IFNAMSIZ) {
    LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() %s: service name longer than an interface name", svc(p));
    return 0;
  }
  Sockets s;
  if (openBound(p, "Rcv", &s.fd[0]) < 0) return 0;
  if (!timeout(s.fd[0], SO_RCVTIMEO, kWaitSeconds)) {
    failed("setsockopt()");
    return 0;
  }
  if (openBound(p, "Send", &s.fd[1]) < 0) return 0;
  if (!timeout(s.fd[1], SO_SNDTIMEO, 1)) failed("setsockopt()");
  const time_t start = time(nullptr);
  if (start == (time_t)-1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() time() failed");
    return 0;
  }
  U8 frame[kFrameLen];
  memset(frame, 0xFF, 6);
  memcpy(frame + 6, mac, 6);
  memcpy(frame + 12, kMarker, sizeof kMarker);
  if (zvos_send(s.fd[1], frame, sizeof frame, 0) < 0) {
    failed("send()");
    return 0;
  }
  for (;;) {
    U8 buf[kRecvLen];
    memset(buf, 0, sizeof buf);
    ssize_t n = zvos_recvfrom(s.fd[0], buf, sizeof buf, 0, nullptr, nullptr);
    if (n < 0) {
      failed("recvfrom()");
      return 0;
    }
    LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() receive %d bytes", (int)n);
    // Only the frame this test sent counts: the marker from the port's own address to all.
    if (memcmp(buf + 12, kMarker, sizeof kMarker) == 0 && memcmp(buf + 6, mac, 6) == 0 &&
        memcmp(buf, frame, 6) == 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() got the loopback packet!");
      return 1;
    }
    dump(buf);
    const time_t now = time(nullptr);
    if (now == (time_t)-1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() time() failed");
      return 0;
    }
    if (now - start > kWaitSeconds) {
      LogMsg(ZVMAPI_LOG_DEBUG, "LoopbackTest() time out");
      return 0;
    }
  }
}

}  // extern "C"
