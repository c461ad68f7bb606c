#include "rows.h"

#include <algorithm>
#include <cassert>

namespace table {

size_t Rows::blockOf(size_t row) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    return static_cast<size_t>(it - starts_.begin()) - 1;
}

uint32_t Rows::at(size_t row) const {
    assert(row < size_);
    size_t b = blockOf(row);
    return blocks_[b][row - starts_[b]];
}

void Rows::restart(size_t from) {
    for (size_t b = from; b < blocks_.size(); ++b)
        starts_[b] = b == 0 ? 0 : starts_[b - 1] + blocks_[b - 1].size();
}

void Rows::insert(size_t row, uint32_t recno) {
    assert(row <= size_);
    if (blocks_.empty()) {
        blocks_.emplace_back();
        starts_.push_back(0);
    }
    size_t b = row == size_ ? blocks_.size() - 1 : blockOf(row);
    auto& blk = blocks_[b];
    blk.insert(blk.begin() + static_cast<long>(row - starts_[b]), recno);
    if (blk.size() >= 2 * kBlock) {
        std::vector<uint32_t> tail(blk.begin() + kBlock, blk.end());
        blk.resize(kBlock);
        blocks_.insert(blocks_.begin() + static_cast<long>(b) + 1, std::move(tail));
        starts_.insert(starts_.begin() + static_cast<long>(b) + 1, 0);
    }
    ++size_;
    restart(b + 1);
}

void Rows::erase(size_t row) {
    assert(row < size_);
    size_t b = blockOf(row);
    auto& blk = blocks_[b];
    blk.erase(blk.begin() + static_cast<long>(row - starts_[b]));
    if (blk.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<long>(b));
        starts_.erase(starts_.begin() + static_cast<long>(b));
    }
    --size_;
    restart(b);
}

void Rows::clear() {
    blocks_.clear();
    starts_.clear();
    size_ = 0;
}

void Rows::push_back(uint32_t recno) {
    if (blocks_.empty() || blocks_.back().size() >= kBlock) {
        starts_.push_back(size_);
        blocks_.emplace_back();
        blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(recno);
    ++size_;
}

void Rows::assign(const std::vector<uint32_t>& order) {
    clear();
    for (size_t at = 0; at < order.size(); at += kBlock) {
        starts_.push_back(at);
        blocks_.emplace_back(order.begin() + static_cast<long>(at),
                             order.begin() + static_cast<long>(std::min(order.size(), at + kBlock)));
    }
    size_ = order.size();
}

size_t Rows::find(uint32_t recno) const { return find(recno, 0, size_); }

size_t Rows::find(uint32_t recno, size_t from, size_t to) const {
    to = std::min(to, size_);
    if (from >= to) return npos;
    for (size_t b = blockOf(from); b < blocks_.size() && starts_[b] < to; ++b) {
        const auto& blk = blocks_[b];
        const size_t lo = from > starts_[b] ? from - starts_[b] : 0;
        const size_t hi = std::min(blk.size(), to - starts_[b]);
        auto it = std::find(blk.begin() + static_cast<long>(lo), blk.begin() + static_cast<long>(hi), recno);
        if (it != blk.begin() + static_cast<long>(hi)) return starts_[b] + static_cast<size_t>(it - blk.begin());
    }
    return npos;
}

} // namespace table
