#include "platform/reserve.h"

#include <cstdlib>
#include <limits>

namespace {

// In front of every block: its capacity, padded to keep the block aligned for
// any type.
struct alignas(std::max_align_t) block_header {
  std::size_t capacity;
};

constexpr std::size_t bytes_max = std::numeric_limits<std::size_t>::max() - sizeof(block_header);

block_header* header_of(void* block) {
  return static_cast<block_header*>(block) - 1;
}

const block_header* header_of(const void* block) {
  return static_cast<const block_header*>(block) - 1;
}

// The caller's block behind its header.
void* block_of(block_header* header) {
  return header + 1;
}

}  // namespace

void* reserve_alloc_zeroed(std::size_t bytes) {
  if (bytes > bytes_max) return nullptr;
  auto* header = static_cast<block_header*>(std::calloc(1, sizeof(block_header) + bytes));
  if (header == nullptr) return nullptr;
  header->capacity = bytes;
  return block_of(header);
}

void* reserve_resize(void* block, std::size_t bytes) {
  if (block == nullptr) return nullptr;
  block_header* header = header_of(block);
  if (bytes <= header->capacity) return block;
  // Half as much again as asked for, where that fits; exactly as much otherwise.
  const std::size_t wanted = bytes <= bytes_max / 3 * 2 ? bytes + bytes / 2 : bytes;
  if (wanted > bytes_max) return nullptr;
  auto* grown = static_cast<block_header*>(std::realloc(header, sizeof(block_header) + wanted));
  if (grown == nullptr) return nullptr;
  grown->capacity = wanted;
  return block_of(grown);
}

void reserve_release(void* block) {
  if (block != nullptr) std::free(header_of(block));
}

std::size_t reserve_capacity(const void* block) {
  return header_of(block)->capacity;
}
