// Pool memory from the firmware. Every buffer the driver builds comes from here and belongs to
// whoever receives it, who returns it with PoolFree.
#pragma once

#include "platform/types.h"

namespace pcm {

// Boot-services data; null on failure. The contents are undefined.
void* PoolAlloc(UINT64 size);
// Runtime-services data, for memory the operating system keeps using after boot.
void* PoolAllocRuntime(UINT64 size);
void* PoolAllocZero(UINT64 size);
void* PoolAllocCopy(UINT64 size, const void* source);
EFI_STATUS PoolFree(void* buffer);

// Owns one pool buffer (or none) and frees it on scope exit, so that no early return leaks.
template <class T>
class PoolPtr {
 public:
  PoolPtr() = default;
  explicit PoolPtr(T* buffer) : buffer_(buffer) {}
  ~PoolPtr() { reset(); }
  PoolPtr(const PoolPtr&) = delete;
  PoolPtr& operator=(const PoolPtr&) = delete;

  T* get() const { return buffer_; }
  T* operator->() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }

  // Gives up ownership without freeing.
  T* release() {
    T* buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
  }

  // Frees the owned buffer, if any, and takes `buffer` instead.
  void reset(T* buffer = nullptr) {
    if (buffer_ != nullptr) PoolFree(buffer_);
    buffer_ = buffer;
  }

 private:
  T* buffer_ = nullptr;
};

}  // namespace pcm
