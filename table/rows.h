// The live records of the active order as a sequence of record numbers,
// kept in blocks so that a row is found by number in a few steps and a
// store or a delete moves at most one block's numbers, not the whole list.
#pragma once

#include "words.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace table {

class Rows {
public:
    // Numbers a block takes when the rows are built; a block splits in two
    // when it reaches twice as many.
    static constexpr size_t kBlock = 2048;

    Rows() = default;
    Rows(Rows&&) noexcept = default;
    Rows& operator=(Rows&&) noexcept = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint32_t at(size_t row) const;
    void insert(size_t row, uint32_t recno);
    void erase(size_t row);
    void clear();
    // Appends at the end while building; call after clear().
    void push_back(uint32_t recno);
    // Replaces the rows by the first n numbers in `order`, which the rows
    // keep and use in place.
    void adopt(WordBuffer order, size_t n);
    // Row holding recno by a walk; npos when none. For the rare cases where
    // no order is known to search by.
    size_t find(uint32_t recno) const;
    // The same within rows [from, to).
    size_t find(uint32_t recno, size_t from, size_t to) const;
    // The rows [first, end) of the block that holds `row`. Requires:
    // row < size(). A block holds fewer than 2 * kBlock rows, and its first
    // number changes only when a row goes in or out right there.
    std::pair<size_t, size_t> blockAround(size_t row) const;
    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    // A block's numbers: in a room of its own (2 * kBlock), or, until the
    // first insert into it, packed in the adopted buffer.
    struct Block {
        uint32_t* data = nullptr;
        size_t size = 0, room = 0;
        std::unique_ptr<uint32_t[]> own;
    };
    static Block ownBlock();
    // Block index of a row. Requires: row < size_.
    size_t blockOf(size_t row) const;
    void restart(size_t fromBlock);

    std::vector<Block> blocks_;
    std::vector<size_t> starts_; // first row of each block
    size_t size_ = 0;
    WordBuffer base_;
};

} // namespace table
