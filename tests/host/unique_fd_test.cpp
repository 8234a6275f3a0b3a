// tests/host: UniqueFd closes each descriptor it owns exactly once, and none it gave up.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "host/core/unique_fd.h"

namespace {

using host::UniqueFd;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A fresh descriptor (one end of a pipe; the other end is closed at once).
int OpenDescriptor() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[1]);
    return ends[0];
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndNothingElse) {
    const int a = OpenDescriptor();
    {
        UniqueFd owner(a);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(owner.get(), a);
    }
    EXPECT_FALSE(IsOpen(a)) << "destroyed: closed";

    // Moves hand the one descriptor on; the moved-from owner closes nothing.
    const int b = OpenDescriptor();
    UniqueFd first(b);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), b);
    std::vector<UniqueFd> owners;
    owners.push_back(std::move(second));
    for (int i = 0; i < 16; ++i) owners.emplace_back(OpenDescriptor());  // the vector moves them as it grows
    EXPECT_EQ(owners[0].get(), b);
    EXPECT_TRUE(IsOpen(b));
    std::vector<int> numbers;
    for (const UniqueFd& owner : owners) numbers.push_back(owner.get());
    owners.clear();
    for (int fd : numbers) EXPECT_FALSE(IsOpen(fd)) << fd;

    // Assigning closes the one that was held; assigning to itself keeps it.
    const int c = OpenDescriptor(), d = OpenDescriptor();
    UniqueFd held(c);
    held = UniqueFd(d);
    EXPECT_FALSE(IsOpen(c));
    EXPECT_TRUE(IsOpen(d));
    UniqueFd& same = held;
    held = std::move(same);
    EXPECT_EQ(held.get(), d);
    EXPECT_TRUE(IsOpen(d));

    // Resetting to the descriptor already held keeps it open; to another closes the old.
    held.reset(d);
    EXPECT_TRUE(IsOpen(d));
    held.reset();
    EXPECT_FALSE(held.valid());
    EXPECT_FALSE(IsOpen(d));
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpAndFailedOpensOwnNothing) {
    const int fd = OpenDescriptor();
    int released = -1;
    {
        UniqueFd owner(fd);
        released = owner.release();
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.get(), -1);
    }
    EXPECT_EQ(released, fd);
    EXPECT_TRUE(IsOpen(fd)) << "released: the caller owns it";
    ::close(fd);

    // What open() returns on failure is no descriptor: nothing is closed for it.
    UniqueFd failed(::open("/nonexistent/vantlow", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(failed.valid());
    EXPECT_EQ(failed.get(), -1);
    UniqueFd negative(-7);
    EXPECT_EQ(negative.get(), -1);
    negative.reset(-3);
    EXPECT_FALSE(negative.valid());
}

}  // namespace
