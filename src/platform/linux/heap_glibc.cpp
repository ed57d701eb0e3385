#include <malloc.h>

#include "platform/heap.hpp"

namespace platform {

// glibc trims every arena, also free pages in the middle of a heap.
void release_free_heap() { malloc_trim(0); }

}  // namespace platform
