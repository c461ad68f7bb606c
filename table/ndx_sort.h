// The keys of one index over a whole table, put in index order for a
// bottom-up build (NdxBuilder): fixed-size keys in one flat buffer, sorted
// by a radix sort on 8-byte slices of the key, so that a build makes no
// string per key and compares no key twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace table {

class KeySorter {
public:
    // keyLength bytes per key; numeric keys are 8-byte doubles as the index
    // file stores them (coding::storeDouble) and are ordered as numbers,
    // character keys byte by byte.
    KeySorter(uint16_t keyLength, bool numeric);

    // Empties the sorter for keys of another index; the memory stays, so
    // that the builds of one pack allocate (and fault in) their buffers once.
    void reset(uint16_t keyLength, bool numeric);

    // Room for `n` keys in all, made ahead to spare the growing.
    void reserve(size_t n);
    // Room for the next key, keyLength bytes to be filled by the caller.
    // Keys are numbered from 0 in the order they are added.
    unsigned char* add()
    {
        if (count_ == capacity_) grow();
        return keys_.get() + count_++ * length_;
    }
    size_t size() const { return count_; }

    // Sorts into index order: by key, equal keys in the order added.
    void sort();

    // After sort(): the number (order added) and the key of the i-th entry.
    uint32_t number(size_t i) const { return items_[i].pos; }
    const unsigned char* key(size_t i) const { return keys_.get() + static_cast<size_t>(items_[i].pos) * length_; }
    // Hints the processor to fetch the key of entry i ahead of its use.
    void prefetch(size_t i) const
    {
        if (i < count_) __builtin_prefetch(key(i));
    }

    struct Item {
        uint64_t slice; // 8 key bytes (big-endian), compared as one number
        uint32_t pos;
        uint32_t pad;
    };

private:
    uint64_t sliceOf(uint32_t pos, size_t depth) const;
    void sortRange(Item* a, Item* tmp, size_t n, size_t depth);
    void grow();

    uint16_t length_;
    bool numeric_;
    size_t count_ = 0;
    size_t capacity_ = 0; // keys the buffer holds at the current length
    size_t bytes_ = 0;    // size of the buffer
    // Left uninitialised: every key is written before it is read.
    std::unique_ptr<unsigned char[]> keys_;
    std::vector<Item> items_, tmp_;
};

} // namespace table
