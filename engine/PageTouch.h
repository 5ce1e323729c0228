// Fresh memory faulted in ahead of its use. The first write to each page of a block costs a page
// fault (the system finds and clears a page); a thread with nothing else to do can take those
// faults for a block that another thread is about to fill, so that they do not fall on that
// thread's way, and several threads take them at once.
#pragma once

#include <cstddef>

// Writes a zero into every page of [block, block + bytes): only for memory whose contents do
// not matter yet, and that no other thread uses meanwhile.
void TouchPages(void* block, size_t bytes);
