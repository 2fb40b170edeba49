#pragma once
// A fixed-size lock-free ring for exactly one writer thread and one reader thread.
// Neither side ever blocks or allocates, so the audio callback may be either end.

#include <array>
#include <atomic>
#include <cstddef>

template <class T, std::size_t Capacity>
class TSpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");

public:
    // Writer thread only. False when the ring is full; the item is then not queued.
    bool Push(const T& Item) noexcept
    {
        const std::size_t tail = FTail.load(std::memory_order_relaxed);
        if (tail - FHead.load(std::memory_order_acquire) == Capacity)
            return false;
        FItems[tail & (Capacity - 1)] = Item;
        FTail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Reader thread only. False when the ring is empty.
    bool Pop(T& Item) noexcept
    {
        const std::size_t head = FHead.load(std::memory_order_relaxed);
        if (head == FTail.load(std::memory_order_acquire))
            return false;
        Item = FItems[head & (Capacity - 1)];
        FHead.store(head + 1, std::memory_order_release);
        return true;
    }

    // Reader thread only. The oldest item, left queued; null when the ring is empty.
    const T* Front() const noexcept
    {
        const std::size_t head = FHead.load(std::memory_order_relaxed);
        if (head == FTail.load(std::memory_order_acquire))
            return nullptr;
        return &FItems[head & (Capacity - 1)];
    }

private:
    std::array<T, Capacity> FItems{};
    alignas(64) std::atomic<std::size_t> FHead{0}; // written by the reader
    alignas(64) std::atomic<std::size_t> FTail{0}; // written by the writer
};
