// Work spread over a few threads of the calling thread's own: for steps that wait on the disk per file.
#pragma once

#include <cstddef>
#include <functional>

namespace krv::rtl {

// For the many small files of one step (a batch's links or distribution files): each file waits on the
// disk on its own, so a few at once overlap those waits.
inline constexpr std::size_t kFileThreads = 4;
inline constexpr std::size_t kFilesPerThread = 8;  // at least, for each thread started

// Runs aWork(i) once for every i below aCount, on the calling thread and on up to aThreads - 1 others, each
// of which is started only when there are aPerThread items for it; where a thread cannot be started, the
// ones running take the rest. aWork must not throw, and must not call the host's mapping of its paths
// (NativePath): only the host's own threads may run it.
void ForEachOnThreads(std::size_t aCount, std::size_t aThreads, std::size_t aPerThread,
                      const std::function<void(std::size_t)>& aWork);

}  // namespace krv::rtl
