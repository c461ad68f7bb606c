/*
 * Allocates an uninitialized array of 32-bit words. Arrays of 2 MiB or more are mapped
 * anonymously, rounded up to whole 2 MiB, and advised to use huge pages; smaller ones, or a failed
 * mapping, come from the heap. mapped_ records which path was taken so release frees the memory
 * the matching way.
 */
#include "words.h"

#include <sys/mman.h>

#include <algorithm>

namespace table {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

WordBuffer::WordBuffer(size_t capacity) : capacity_(capacity)
{
    const size_t bytes = capacity * sizeof(uint32_t);
    if (bytes >= kHugePage) {
        // Rounds up to a multiple of 2 MiB: 3 MiB becomes 4 MiB.
        const size_t len = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, len, MADV_HUGEPAGE); // advice only: without it the pages are small
            data_ = static_cast<uint32_t*>(p);
            mapped_ = len;
            return;
        }
    }
    // At least one word, so a capacity of 0 still gets an array.
    data_ = new uint32_t[std::max<size_t>(capacity, 1)];
}

WordBuffer::WordBuffer(WordBuffer&& o) noexcept : data_(o.data_), capacity_(o.capacity_), mapped_(o.mapped_)
{
    o.data_ = nullptr;
    o.capacity_ = o.mapped_ = 0;
}

WordBuffer& WordBuffer::operator=(WordBuffer&& o) noexcept
{
    if (this != &o) {
        release();
        data_ = o.data_;
        capacity_ = o.capacity_;
        mapped_ = o.mapped_;
        o.data_ = nullptr;
        o.capacity_ = o.mapped_ = 0;
    }
    return *this;
}

WordBuffer::~WordBuffer() { release(); }

void WordBuffer::release()
{
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
    data_ = nullptr;
    capacity_ = mapped_ = 0;
}

} // namespace table
