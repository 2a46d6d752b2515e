/*
 * The caller and its helper threads draw indexes from one shared counter, so a slow item holds up
 * only the thread that drew it.
 */
#include "rtl/Parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace krv::rtl {

void ForEachOnThreads(std::size_t aCount, std::size_t aThreads, std::size_t aPerThread,
                      const std::function<void(std::size_t)>& aWork) {
  std::atomic<std::size_t> next{0};
  auto takeRest = [&] {
    for (std::size_t i = next++; i < aCount; i = next++) aWork(i);
  };
  // The caller counts as one thread: 20 items at 8 each give min(4, 2) = 2, so one other starts.
  const std::size_t threads = std::min(aThreads, aPerThread == 0 ? aCount : aCount / aPerThread);
  std::vector<std::thread> others;
  try {
    for (std::size_t k = 1; k < threads; ++k) others.emplace_back(takeRest);
  } catch (const std::system_error&) {
    // fewer threads: the ones there take the rest
  }
  takeRest();
  for (std::thread& t : others) t.join();
}

}  // namespace krv::rtl
