// What an interruption shares with the threads of the run, in lock-free
// atomics, so that a signal handler (POSIX) or the console's handler thread
// (Windows) reads a consistent state whatever the other threads are doing:
// the slots of the files an interruption removes, and the count of holds.
// Internal to the
// platform layer's implementations of `interrupts`.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

// How many files an interruption can remove: the program keeps no more in
// flight at once (option mode: each file in flight has a temporary file and
// a pending backup of its input).
inline constexpr int interrupt_slot_count = 1 << 15;

// The most characters of a progress line that an interruption blanks: more
// than "N of M" takes for any counts.
inline constexpr std::size_t progress_max = 48;

// The states of a slot.
inline constexpr int slot_free = 0;     // no file
inline constexpr int slot_filling = 1;  // claimed (or being freed): its name is its owner's
inline constexpr int slot_filled = 2;   // its name is complete: an interruption removes it
inline constexpr int slot_taken = 3;    // an interruption is removing it; the process is ending

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

// One file an interruption removes. Its name, allocated by the thread that
// claimed the slot, is written and freed only while the slot is
// `slot_filling` (by that one thread) and read only once it is
// `slot_filled`: a slot costs its name's length, not the longest name's.
template <class Char>
struct interrupt_slot {
  std::atomic<int> state{slot_free};
  Char* path = nullptr;
};

// The table of the files an interruption removes. Names longer than `Size`
// characters (their NUL included) are refused.
template <class Char, std::size_t Size>
class interrupt_slots {
 public:
  // Claims a free slot for the name of `len` characters at `path`: its
  // number, or -1 when none is free, the name does not fit or there is no
  // memory for it. The search starts where the last claim ended, so that a
  // table whose slots are freed in the order they were taken finds a free
  // one at once.
  int claim(const Char* path, std::size_t len) {
    if (len >= Size) return -1;
    const unsigned first = next_.load(std::memory_order_relaxed);
    for (unsigned n = 0; n < static_cast<unsigned>(interrupt_slot_count); ++n) {
      const unsigned i = (first + n) % static_cast<unsigned>(interrupt_slot_count);
      interrupt_slot<Char>& slot = slots_[i];
      int expected = slot_free;
      if (!slot.state.compare_exchange_strong(expected, slot_filling, std::memory_order_acquire))
        continue;
      Char* name = new (std::nothrow) Char[len + 1];
      if (name == nullptr) {
        slot.state.store(slot_free, std::memory_order_release);
        return -1;
      }
      for (std::size_t k = 0; k < len; ++k) name[k] = path[k];
      name[len] = Char{};
      slot.path = name;
      slot.state.store(slot_filled, std::memory_order_release);
      next_.store(i + 1, std::memory_order_relaxed);
      return static_cast<int>(i);
    }
    return -1;
  }

  // Frees the slot; false when an interruption has already taken its file,
  // and the process is ending.
  bool release(int i) {
    if (i < 0 || i >= interrupt_slot_count) return true;
    interrupt_slot<Char>& slot = slots_[i];
    int expected = slot_filled;
    // Back to its owner while its name is freed: no interruption reads it
    // and no claim takes the slot meanwhile.
    if (!slot.state.compare_exchange_strong(expected, slot_filling, std::memory_order_acq_rel))
      return expected != slot_taken;
    delete[] slot.path;
    slot.path = nullptr;
    slot.state.store(slot_free, std::memory_order_release);
    return true;
  }

  // Takes every filled slot for good and calls `remove` with its name.
  template <class Remove>
  void take_all(Remove remove) {
    for (int i = 0; i < interrupt_slot_count; ++i) {
      interrupt_slot<Char>& slot = slots_[i];
      int expected = slot_filled;
      if (slot.state.compare_exchange_strong(expected, slot_taken, std::memory_order_acquire))
        remove(static_cast<const Char*>(slot.path));
    }
  }

 private:
  interrupt_slot<Char> slots_[interrupt_slot_count];
  std::atomic<unsigned> next_{0};  // where the next claim starts looking
};

// The count of holds across threads, and what an interruption found: one
// atomic word, so that an interruption and a hold never both go ahead.
class interrupt_gate {
 public:
  // What an interruption is to do.
  enum class verdict {
    wait,   // interruptions are held: it is pending until the last hold goes
    act,    // the caller ends the process now
    ending  // another thread is already ending the process
  };

  // An interruption by `sig` has come.
  verdict interrupted(int sig) {
    unsigned state = word_.load(std::memory_order_acquire);
    for (;;) {
      if ((state & ending_bit) != 0) return verdict::ending;
      if ((state & count_mask) > 0) {
        int none = 0;
        pending_.compare_exchange_strong(none, sig, std::memory_order_relaxed);
        if (word_.compare_exchange_weak(state, state | pending_bit, std::memory_order_acq_rel))
          return verdict::wait;
      } else if (word_.compare_exchange_weak(state, state | ending_bit,
                                             std::memory_order_acq_rel)) {
        return verdict::act;
      }
    }
  }

  // Takes a hold; false when the process is ending (the caller waits for
  // its end, and changes nothing).
  bool enter() {
    unsigned state = word_.load(std::memory_order_acquire);
    for (;;) {
      if ((state & ending_bit) != 0) return false;
      if (word_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) return true;
    }
  }

  // Gives a hold back: the pending interruption's signal when this was the
  // last hold and one came meanwhile (the process is ending from now on),
  // else 0.
  int leave() {
    unsigned state = word_.load(std::memory_order_acquire);
    for (;;) {
      if ((state & count_mask) == 0) return 0;  // more releases than holds
      unsigned next = state - 1;
      const bool last = (next & count_mask) == 0 && (next & pending_bit) != 0;
      if (last) next = (next & ~pending_bit) | ending_bit;
      if (word_.compare_exchange_weak(state, next, std::memory_order_acq_rel))
        return last ? pending_.load(std::memory_order_relaxed) : 0;
    }
  }

  // Whether the process is ending.
  bool ending() const { return (word_.load(std::memory_order_acquire) & ending_bit) != 0; }

 private:
  static constexpr unsigned ending_bit = 1U << 31;
  static constexpr unsigned pending_bit = 1U << 30;
  static constexpr unsigned count_mask = pending_bit - 1;
  std::atomic<unsigned> word_{0};
  std::atomic<int> pending_{0};
};
