// Heap blocks with room to grow, for the memory calls of the platform layer.
// A resize past a block's capacity reserves half as much again behind the
// bytes asked for, and a resize within the capacity keeps the block where it
// is. Growth in small steps thus moves the contents a logarithmic number of
// times, whether or not the allocator can resize in place. Only the standard
// library's allocator is used, so every platform can build on it.
#pragma once

#include <cstddef>

// A zero-filled block of exactly `bytes`, or null.
void* reserve_alloc_zeroed(std::size_t bytes);

// The block resized to at least `bytes`, contents kept up to the smaller
// size, possibly moved; null on failure, and then `block` is unchanged.
void* reserve_resize(void* block, std::size_t bytes);

// Releases a block from the two calls above (null is ignored).
void reserve_release(void* block);

// The bytes the block can hold without moving.
std::size_t reserve_capacity(const void* block);
