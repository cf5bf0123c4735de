/*
 * Tests prefault_for_writing on a private anonymous mapping of 64 pages, using mincore to count
 * which pages are resident afterwards. SetUp maps fresh memory and asserts that no page is
 * resident, so each test starts from zero; TearDown unmaps it. The placement test is skipped when
 * madvise refuses the populate-write advice on a probe page.
 */
#include "platform/prefault.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace zerovo::platform {
namespace {

// How many pages of the mapping are in memory.
size_t resident_pages(void* data, size_t size) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up so that a partial last page still gets a flag; 1.5 pages needs 2 entries.
  std::vector<unsigned char> flags((size + page - 1) / page);
  if (::mincore(data, size, flags.data()) != 0)
    return 0;
  size_t resident = 0;
  for (unsigned char flag : flags)
    resident += flag & 1;
  return resident;
}

// Whether the kernel knows the request, asked of a mapping of the test's own.
bool kernel_maps_ahead() {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED)
    return false;
  // Success on the test's own probe page shows that the advice is accepted; the probe is unmapped
  // either way.
  const bool known = ::madvise(probe, page, 23 /* MADV_POPULATE_WRITE */) == 0;
  ::munmap(probe, page);
  return known;
}

class Prefault : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_ = 64 * page_;
    void* mapped =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    data_ = static_cast<uint8_t*>(mapped);
    // Untouched anonymous pages are not yet resident, which gives every test a known starting
    // count of zero.
    ASSERT_EQ(resident_pages(data_, size_), 0u);
  }
  void TearDown() override { ::munmap(data_, size_); }

  size_t page_ = 0;
  size_t size_ = 0;
  uint8_t* data_ = nullptr;
};

TEST_F(Prefault, MapsTheWholePagesOfTheRangeAndNoOthers) {
  // From the middle of page 2 to the middle of page 10: pages 3 to 9 are whole.
  if (!kernel_maps_ahead())
    GTEST_SKIP() << "this kernel does not map pages ahead (before Linux 5.14)";
  // The range runs from 2.5 pages to 10.5 pages, so the partial pages 2 and 10 must stay out, with
  // 7 resident between them.
  prefault_for_writing(data_ + 2 * page_ + page_ / 2, 8 * page_);
  EXPECT_EQ(resident_pages(data_, 3 * page_), 0u);
  EXPECT_EQ(resident_pages(data_ + 3 * page_, 7 * page_), 7u);
  EXPECT_EQ(resident_pages(data_ + 10 * page_, size_ - 10 * page_), 0u);
}

TEST_F(Prefault, LeavesTheContentAsItWas) {
  // Writing to page 5 makes it resident before the call; the call must keep its byte, and
  // untouched page 6 must still read zero.
  data_[5 * page_] = 42;
  prefault_for_writing(data_, size_);
  EXPECT_EQ(data_[5 * page_], 42);
  EXPECT_EQ(data_[6 * page_], 0);
}

TEST_F(Prefault, IgnoresRangesWithoutAWholePage) {
  // Neither range covers a whole page: 1 to page-1 lies inside page 0, and half a page to 1.5
  // pages straddles pages 0 and 1. Zero length does nothing.
  prefault_for_writing(data_ + 1, page_ - 2);
  prefault_for_writing(data_ + page_ / 2, page_);
  prefault_for_writing(data_, 0);
  EXPECT_EQ(resident_pages(data_, size_), 0u);
}

}  // namespace
}  // namespace zerovo::platform
