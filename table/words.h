// Room for many 32-bit numbers at once: an order of record numbers, or the
// work of listing one. Large ones are mapped apart and asked for huge pages:
// the first touch of fresh memory costs a fault per page, at a million
// records a good part of listing an order. The contents start undefined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace table {

class WordBuffer {
public:
    WordBuffer() = default;
    explicit WordBuffer(size_t capacity);
    WordBuffer(WordBuffer&& o) noexcept;
    WordBuffer& operator=(WordBuffer&& o) noexcept;
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    ~WordBuffer();

    uint32_t* data() { return data_; }
    size_t capacity() const { return capacity_; }

private:
    void release();
    uint32_t* data_ = nullptr;
    size_t capacity_ = 0;
    size_t mapped_ = 0; // bytes mapped apart; 0 when taken from the heap
};

} // namespace table
