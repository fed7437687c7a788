// The self-extractor's writer thread: decoded chunks are written on a thread of their own, so
// decoding goes on while the disk is written. Plain Win32, no C++ library.
#pragma once
#include <windows.h>

#include <cstdint>

namespace sfx {
// Writes the decoded chunks on its own thread, so decoding goes on while the disk is written.
// Two slots, taken in turn by both sides: the decoder fills one while the other is written.
struct Writer {
  HANDLE thread;
  HANDLE full[2];  // auto-reset: a slot has bytes to write
  HANDLE free[2];  // manual-reset: a slot may be filled
  HANDLE file[2];  // null: end the thread
  const std::uint8_t* data[2];
  DWORD size[2];
  volatile LONG failed;
  int next;  // the slot the decoder fills next

  static DWORD WINAPI Run(void* context) {
    auto* self = static_cast<Writer*>(context);
    for (int slot = 0;; slot ^= 1) {
      WaitForSingleObject(self->full[slot], INFINITE);
      if (!self->file[slot]) return 0;
      DWORD written = 0;
      if (!WriteFile(self->file[slot], self->data[slot], self->size[slot], &written, nullptr) || written != self->size[slot])
        InterlockedExchange(&self->failed, 1);
      SetEvent(self->free[slot]);
    }
  }
  bool Start() {
    for (int i = 0; i < 2; ++i) {
      full[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      free[i] = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    failed = 0;
    next = 0;
    thread = full[0] && full[1] && free[0] && free[1] ? CreateThread(nullptr, 0, &Run, this, 0, nullptr) : nullptr;
    return thread != nullptr;
  }
  // The slot to decode into next, once the writer is done with it.
  int Claim() {
    if (thread) WaitForSingleObject(free[next], INFINITE);
    return next;
  }
  bool Submit(HANDLE out, const std::uint8_t* bytes, DWORD n) {
    const int slot = next;
    next ^= 1;
    if (!thread) {
      DWORD written = 0;
      return WriteFile(out, bytes, n, &written, nullptr) && written == n;
    }
    ResetEvent(free[slot]);
    file[slot] = out;
    data[slot] = bytes;
    size[slot] = n;
    SetEvent(full[slot]);
    return failed == 0;
  }
  // Waits until everything submitted is on disk; false when a write failed.
  bool Drain() {
    if (thread) WaitForMultipleObjects(2, free, TRUE, INFINITE);
    const bool ok = failed == 0;
    failed = 0;
    return ok;
  }
  void Stop() {
    if (thread) {
      Drain();
      file[next] = nullptr;
      SetEvent(full[next]);
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    for (int i = 0; i < 2; ++i) {
      if (full[i]) CloseHandle(full[i]);
      if (free[i]) CloseHandle(free[i]);
    }
  }
};


}  // namespace sfx
