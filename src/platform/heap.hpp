#pragma once
// The process heap's free memory.

namespace platform {

// Hands the allocator's free memory back to the system. A dictation's transcription builds a large
// decoding state and frees it at the end; the C library would keep those pages in the heap of the
// thread that freed them, so the application's resident memory would swing by the size of a state
// from one dictation to the next.
void release_free_heap();

}  // namespace platform
