#include "dnsrecordpool.h"

#include <new>

// Off under AddressSanitizer (every block to the heap, so that a use after
// free is still caught) and in MinGW builds, whose emulated thread-local
// storage does not run a thread_local's destructor safely: the Windows build
// has crashed on one.
#if defined(__SANITIZE_ADDRESS__) || defined(__MINGW32__)
#define DNS_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DNS_POOL_OFF 1
#endif
#endif

namespace {

#ifndef DNS_POOL_OFF
// Sizes in steps of 16 bytes up to 256: every record class and the
// response fit; anything larger goes to the heap.
constexpr std::size_t step = 16;
constexpr int classes = 16;
// A reply of a few dozen records is decoded and freed again and again:
// enough blocks for one such reply per size, and no more held per thread.
constexpr int keptPerClass = 64;

struct FreeBlock
{
    FreeBlock *next;
};

struct Cache
{
    FreeBlock *free[classes] = {};
    int count[classes] = {};
    ~Cache()
    {
        for (FreeBlock *&list : free) {
            while (list) {
                FreeBlock *next = list->next;
                ::operator delete(list);
                list = next;
            }
        }
    }
};

thread_local Cache cache;

int sizeClass(std::size_t size)
{
    return int((size + step - 1) / step) - 1;
}
#endif

} // namespace

void *DnsRecordPool::allocate(std::size_t size)
{
#ifndef DNS_POOL_OFF
    const int c = sizeClass(size);
    if (c < classes) {
        Cache &own = cache;
        if (FreeBlock *block = own.free[c]) {
            own.free[c] = block->next;
            --own.count[c];
            return block;
        }
        // The whole step, so that the block serves any size of its class.
        return ::operator new((std::size_t(c) + 1) * step);
    }
#endif
    return ::operator new(size);
}

void DnsRecordPool::release(void *block, std::size_t size) noexcept
{
    if (!block)
        return;
#ifndef DNS_POOL_OFF
    const int c = sizeClass(size);
    if (c < classes) {
        Cache &own = cache;
        if (own.count[c] < keptPerClass) {
            auto *b = static_cast<FreeBlock *>(block);
            b->next = own.free[c];
            own.free[c] = b;
            ++own.count[c];
            return;
        }
    }
#else
    (void)size;
#endif
    ::operator delete(block);
}
