#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/heap.hpp"

namespace {
// This process's anonymous resident memory, in bytes.
long rss_anon() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "RssAnon:" && status >> kb) return kb * 1024;
    status.ignore(1 << 12, '\n');
  }
  return -1;
}
}  // namespace

// A thread's heap full of freed blocks below one still in use keeps its pages after free(); they
// go back to the system only when asked, as after a dictation's decoding state is freed.
TEST(ReleaseFreeHeap, FreedPagesInAThreadsHeapGoBackToTheSystem) {
  constexpr std::size_t kBlock = 4096, kBlocks = 16384;  // 64 MB in blocks below the mmap threshold
  std::vector<char*> blocks;
  char* last = nullptr;
  std::thread worker([&] {
    for (std::size_t i = 0; i < kBlocks; ++i) {
      auto* b = static_cast<char*>(malloc(kBlock));
      for (std::size_t j = 0; j < kBlock; j += 512) b[j] = 1;
      blocks.push_back(b);
    }
    last = static_cast<char*>(malloc(kBlock));
    last[0] = 1;
    for (char* b : blocks) free(b);
  });
  worker.join();
  const long before = rss_anon();
  ASSERT_GT(before, 0);
  platform::release_free_heap();
  const long after = rss_anon();
  free(last);
  EXPECT_GT(before - after, 32L << 20) << "before " << (before >> 20) << " MB, after " << (after >> 20) << " MB";
}
