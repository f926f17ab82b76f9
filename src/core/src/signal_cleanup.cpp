// The table of entries that the signal handlers remove, which both platforms
// share; the handlers and the removals themselves are in
// signal_cleanup_posix.cpp (sigaction, fstatat and unlinkat) and
// signal_cleanup_win32.cpp (a console control handler).
#include "signal_cleanup.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "signal_cleanup_platform.hpp"

namespace vantrel {
namespace {

constexpr std::size_t max_entries = 32;
constexpr std::size_t max_path = 4096;  // characters, the terminating zero included

// A slot goes Free -> Filling -> Ready with its owner, back to Free when the
// owner lets it go, or Ready -> Claimed when a handler takes it: the entry is
// written only while Filling and read only once Claimed, so neither side
// ever sees it half-written.
enum SlotState : int { Free, Filling, Ready, Claimed };

struct Slot {
  std::atomic<int> state{Free};
  bool is_folder = false;
  std::intptr_t folder = -1;  // the folder the file is in, or the folder itself
  std::intptr_t parent = -1;  // the folder a folder is in (POSIX)
  std::filesystem::path::value_type name[max_path] = {};  // in the folder; a folder's own path on Windows
};

// Fixed and preformatted, because a signal handler may not allocate or lock.
static_assert(std::atomic<int>::is_always_lock_free);
constinit Slot slots[max_entries];

// Takes a free slot for the entry; -1 when none is free or `name` is too long.
int registered(bool is_folder, std::intptr_t folder, std::intptr_t parent, const std::filesystem::path& name) {
  const auto& text = name.native();
  if (text.size() >= max_path) return -1;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int free = Free;
    if (!slots[i].state.compare_exchange_strong(free, Filling, std::memory_order_acq_rel)) continue;
    text.copy(slots[i].name, text.size());
    slots[i].name[text.size()] = 0;
    slots[i].is_folder = is_folder;
    slots[i].folder = folder;
    slots[i].parent = parent;
    slots[i].state.store(Ready, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

// The text that blanks the status line: written whole, then published by
// its length, which a handler reads once.
constexpr std::size_t max_erased = 1024;
constinit char erased[max_erased] = {};
constinit std::atomic<std::size_t> erased_size{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

}  // namespace

void set_erased_on_signal(std::string_view text) {
  erased_size.store(0, std::memory_order_release);
  const std::size_t size = text.size() < max_erased ? text.size() : max_erased - 1;
  text.copy(erased, size);
  erased_size.store(size, std::memory_order_release);
}

void write_erased_text() {
  const std::size_t size = erased_size.exchange(0, std::memory_order_acq_rel);
  if (size != 0) write_standard_error(erased, size);
}

void remove_registered_entries() {
  std::size_t folders[max_entries];
  std::size_t folder_count = 0;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int ready = Ready;
    if (!slots[i].state.compare_exchange_strong(ready, Claimed, std::memory_order_acq_rel)) continue;
    if (slots[i].is_folder) {
      folders[folder_count++] = i;
    } else {
      remove_registered_file(slots[i].folder, slots[i].name);
    }
  }
  for (std::size_t i = 0; i < folder_count; ++i) {
    const Slot& slot = slots[folders[i]];
    remove_registered_folder(slot.folder, slot.parent, slot.name);
  }
}

RemovedOnSignal::RemovedOnSignal(std::intptr_t folder, const std::filesystem::path& name)
    : slot_(registered(false, folder, -1, name)) {}

RemovedOnSignal::RemovedOnSignal(std::intptr_t folder, std::intptr_t parent, const std::filesystem::path& name)
    : slot_(registered(true, folder, parent, name)) {}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ < 0) return;
  int ready = Ready;
  if (slots[slot_].state.compare_exchange_strong(ready, Free, std::memory_order_acq_rel)) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace vantrel
