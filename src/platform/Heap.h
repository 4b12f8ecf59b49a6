// Zero-filled buffers that stand in for the process heap: a failed allocation
// is a null result for the caller to report, never an exception.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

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
