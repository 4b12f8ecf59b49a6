// Zero-filled buffers that stand in for the process heap: a failed allocation
// is a null result for the caller to report, never an exception.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// n value-initialised (zero-filled) elements owned by the result; null when
// the memory cannot be had.
template <class T>
std::unique_ptr<T[]> HeapAlloc(std::size_t n) noexcept {
    try {
        return std::make_unique<T[]>(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// Frees what HeapZeroed allocated.
struct HeapFree {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using HeapArray = std::unique_ptr<T[], HeapFree>;

// As HeapAlloc, for the large buffers of plain values: a large block comes
// from the system already zero, so no page of it is written (and so brought
// in) before its first use, where value-initialising writes every one.
template <class T>
HeapArray<T> HeapZeroed(std::size_t n) noexcept {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    return HeapArray<T>(static_cast<T*>(std::calloc(n ? n : 1, sizeof(T))));
}
