/*
 * Keeps a table's order as a list of record numbers in blocks, with starts_ holding the first row
 * of each, so finding a row is a binary search and an insert or erase moves one block's entries.
 * adopt cuts a whole buffer into full blocks of kBlock that point into it; an insert into such a
 * block first copies it into an owned block of room 2*kBlock. Owned blocks split when they reach
 * 2*kBlock, and empty ones are dropped. After each insert or erase, starts_ is recomputed from the
 * changed block on.
 */
#include "rows.h"

#include "check.h"

#include <algorithm>
#include <cstring>

namespace table {

// ---- Rows --------------------------------------------------------------------------

Rows::Block Rows::ownBlock()
{
    Block b;
    // Room for 2*kBlock entries, so a block that holds kBlock takes inserts for a while before it
    // splits.
    b.own.reset(new uint32_t[2 * kBlock]);
    b.data = b.own.get();
    b.room = 2 * kBlock;
    return b;
}

size_t Rows::blockOf(size_t row) const
{
    KT_ASSERT(row < size_);
    // upper_bound finds the first block that starts after row, and the block before it holds the
    // row: with starts_ {0, 100, 250}, row 100 gives index 2, so block 1.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    return static_cast<size_t>(it - starts_.begin()) - 1;
}

uint32_t Rows::at(size_t row) const
{
    KT_ASSERT(row < size_);
    size_t b = blockOf(row);
    return blocks_[b].data[row - starts_[b]];
}

void Rows::restart(size_t from)
{
    // Each start is the one before plus that block's size; blocks before `from` keep theirs.
    for (size_t b = from; b < blocks_.size(); ++b) starts_[b] = b == 0 ? 0 : starts_[b - 1] + blocks_[b - 1].size;
}

void Rows::insert(size_t row, uint32_t recno)
{
    KT_ASSERT(row <= size_);
    if (blocks_.empty()) {
        blocks_.push_back(ownBlock());
        starts_.push_back(0);
    }
    // An append (row == size_) would fail blockOf's assertion, so the last block takes it.
    size_t b = row == size_ ? blocks_.size() - 1 : blockOf(row);
    Block& blk = blocks_[b];
    // Owned blocks split before they fill, so only an adopted block arrives here full; its entries
    // still lie in base_.
    if (blk.size == blk.room) {
        // A packed block of the adopted buffer: into a room of its own.
        Block moved = ownBlock();
        std::memcpy(moved.data, blk.data, blk.size * sizeof(uint32_t));
        moved.size = blk.size;
        blk = std::move(moved);
    }
    const size_t at = row - starts_[b];
    std::memmove(blk.data + at + 1, blk.data + at, (blk.size - at) * sizeof(uint32_t));
    blk.data[at] = recno;
    ++blk.size;
    // The first kBlock entries stay and the rest go to a new block after it, whose start restart(b
    // + 1) then sets.
    if (blk.size >= 2 * kBlock) {
        Block tail = ownBlock();
        tail.size = blk.size - kBlock;
        std::memcpy(tail.data, blk.data + kBlock, tail.size * sizeof(uint32_t));
        blk.size = kBlock;
        blocks_.insert(blocks_.begin() + static_cast<long>(b) + 1, std::move(tail));
        starts_.insert(starts_.begin() + static_cast<long>(b) + 1, 0);
    }
    ++size_;
    restart(b + 1);
}

void Rows::erase(size_t row)
{
    KT_ASSERT(row < size_);
    size_t b = blockOf(row);
    Block& blk = blocks_[b];
    const size_t at = row - starts_[b];
    std::memmove(blk.data + at, blk.data + at + 1, (blk.size - at - 1) * sizeof(uint32_t));
    --blk.size;
    // An emptied block is dropped so that no start in starts_ belongs to a block without rows;
    // block b is then the next one, hence restart(b).
    if (blk.size == 0) {
        blocks_.erase(blocks_.begin() + static_cast<long>(b));
        starts_.erase(starts_.begin() + static_cast<long>(b));
    }
    --size_;
    restart(b);
}

void Rows::clear()
{
    blocks_.clear();
    starts_.clear();
    size_ = 0;
    // base_ goes only after the blocks that point into it.
    base_ = WordBuffer();
}

void Rows::push_back(uint32_t recno)
{
    // push_back fills an owned block only to kBlock, leaving the other half for inserts.
    if (blocks_.empty() || blocks_.back().size >= kBlock) {
        starts_.push_back(size_);
        blocks_.push_back(ownBlock());
    }
    Block& blk = blocks_.back();
    blk.data[blk.size++] = recno;
    ++size_;
}

void Rows::adopt(WordBuffer order, size_t n)
{
    clear();
    // The last block takes what is left: n of 2.5 kBlock gives blocks of kBlock, kBlock and
    // kBlock/2.
    KT_ASSERT(n <= order.capacity());
    blocks_.reserve(n / kBlock + 1);
    starts_.reserve(n / kBlock + 1);
    for (size_t at = 0; at < n; at += kBlock) {
        Block blk;
        blk.data = order.data() + at;
        blk.size = blk.room = std::min(kBlock, n - at);
        starts_.push_back(at);
        blocks_.push_back(std::move(blk));
    }
    size_ = n;
    base_ = std::move(order);
}

std::pair<size_t, size_t> Rows::blockAround(size_t row) const
{
    const size_t b = blockOf(row);
    // The rows of the block holding row, from its first row up to the next block's start, or up to
    // size_ for the last block.
    return {starts_[b], b + 1 < starts_.size() ? starts_[b + 1] : size_};
}

size_t Rows::find(uint32_t recno) const { return find(recno, 0, size_); }

// Looks through rows from..to-1 in order, block by block, each block's range clipped to them;
// returns the first row that holds recno, or npos.
size_t Rows::find(uint32_t recno, size_t from, size_t to) const
{
    to = std::min(to, size_);
    if (from >= to) return npos;
    for (size_t b = blockOf(from); b < blocks_.size() && starts_[b] < to; ++b) {
        const Block& blk = blocks_[b];
        const uint32_t* lo = blk.data + (from > starts_[b] ? from - starts_[b] : 0);
        const uint32_t* hi = blk.data + std::min(blk.size, to - starts_[b]);
        const uint32_t* it = std::find(lo, hi, recno);
        if (it != hi) return starts_[b] + static_cast<size_t>(it - blk.data);
    }
    return npos;
}

} // namespace table
