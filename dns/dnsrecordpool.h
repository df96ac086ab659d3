#ifndef DNSRECORDPOOL_H
#define DNSRECORDPOOL_H

#include <cstddef>

// Memory for the objects a decoded reply is made of (DnsResponse and the
// records), which come and go by the dozen with every reply: each thread
// keeps a few freed blocks of each small size and hands them out again
// before asking the heap. Blocks may be freed in another thread than the
// one that took them. Under AddressSanitizer and in MinGW builds every block
// goes to the heap (dnsrecordpool.cpp says why).
namespace DnsRecordPool {

void *allocate(std::size_t size);
void release(void *block, std::size_t size) noexcept;

} // namespace DnsRecordPool

// The class-specific operator new and delete of a pooled class.
#define DNS_POOLED_CLASS                                                                 \
    static void *operator new(std::size_t size) { return DnsRecordPool::allocate(size); } \
    static void operator delete(void *block, std::size_t size) noexcept                  \
    {                                                                                    \
        DnsRecordPool::release(block, size);                                             \
    }

#endif
