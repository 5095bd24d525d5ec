// The set a server waits on: readiness of its members through additions and
// removals, a hang-up counted as readiness, and the same answers once the set
// has fallen back to polling (a handle the system will not watch).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DU_Vodire/Files/Networking/zrServer.h"

namespace {

struct Pair {
  int fds[2] = {-1, -1};
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~Pair() {
    if (fds[1] >= 0) close(fds[1]);
  }
  void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void Hang() {
    close(fds[1]);
    fds[1] = -1;
  }
};

int32_t IndexOf(const SocketSet& set, const zrSocket* s) {
  for (int32_t i = 0; i < set.Count(); ++i)
    if (set.Get(i) == s) return i;
  return -1;
}

}  // namespace

TEST(SocketSetTest, ReadinessFollowsItsMembersWithEpollAndAfterTheFallBackToPoll) {
  for (const bool fallBack : {false, true}) {
    SCOPED_TRACE(fallBack ? "polling" : "epoll");
    Pair pa, pb, pc;
    // The members own the near ends (their destructors close them).
    zrSocket a(pa.fds[0], 0, false), b(pb.fds[0], 0, false), c(pc.fds[0], 0, false);
    SocketSet set;
    ASSERT_TRUE(set.Add(&a, true, false, false));
    ASSERT_TRUE(set.Add(&b, true, false, false));
    if (fallBack) {
      // A character device cannot be watched: the set polls from here on.
      zrSocket device(open("/dev/null", O_RDONLY | O_CLOEXEC), 0, false);
      ASSERT_GE(device.handle, 0);
      ASSERT_TRUE(set.Add(&device, true, false, false));
      ASSERT_TRUE(set.Remove(&device));
    }
    ASSERT_TRUE(set.Add(&c, true, false, false));
    EXPECT_EQ(set.Select(0), 0);

    pb.Write();
    pc.Write();
    EXPECT_EQ(set.Select(0), 2);
    EXPECT_FALSE(set.IsSet(IndexOf(set, &a)));
    EXPECT_TRUE(set.IsSet(IndexOf(set, &b)));
    EXPECT_TRUE(set.IsSet(IndexOf(set, &c)));
    // The last member takes the place of a removed one, its readiness with it.
    ASSERT_TRUE(set.Remove(&a));
    EXPECT_FALSE(set.Remove(&a));
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.Get(0), &c);
    EXPECT_TRUE(set.IsSet(0));
    EXPECT_TRUE(set.IsSet(1));
    EXPECT_FALSE(set.IsSet(2));

    // Still unread: still ready (level, not edge); read, no longer.
    EXPECT_EQ(set.Select(0), 2);
    char byte;
    ASSERT_EQ(read(pb.fds[0], &byte, 1), 1);
    ASSERT_EQ(read(pc.fds[0], &byte, 1), 1);
    EXPECT_EQ(set.Select(0), 0);

    // A peer that hangs up makes its member ready; a removed member never is.
    ASSERT_TRUE(set.Remove(&b));
    pb.Write();
    pc.Hang();
    EXPECT_EQ(set.Select(0), 1);
    EXPECT_TRUE(set.IsSet(IndexOf(set, &c)));
  }
}
