// Mapping large zeroed blocks: anonymous mappings, 2 MB pages where the
// system offers them, calloc elsewhere.
#include "LargeBlock.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* allocateLargeBlock(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
#if defined(__linux__)
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE); // a hint: without it the block works the same
#endif
    return block;
#else
    return std::calloc(bytes, 1);
#endif
}

void releaseLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
#if defined(__linux__)
    munmap(block, bytes);
#else
    (void)bytes;
    std::free(block);
#endif
}
