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
[[nodiscard]] EFI_STATUS PoolFree(void* buffer);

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
  // For an array buffer (a template so that PoolPtr<void> still compiles).
  template <class Element = T>
  Element& operator[](UINTN index) const {
    return buffer_[index];
  }
  explicit operator bool() const { return buffer_ != nullptr; }

  // Gives up ownership without freeing.
  T* release() {
    T* buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
  }

  // Frees the owned buffer, if any, and takes `buffer` instead.
  void reset(T* buffer = nullptr) {
    // A buffer the firmware will not take back cannot be given back any other way.
    if (buffer_ != nullptr) static_cast<void>(PoolFree(buffer_));
    buffer_ = buffer;
  }

  // For a service that allocates into an out parameter (ProtocolsPerHandle, LocateHandleBuffer,
  // ...): what is held is freed first, and the buffer the service writes there is owned from
  // the call on, whether or not the caller goes on to use it.
  T** Out() {
    reset();
    return &buffer_;
  }

 private:
  T* buffer_ = nullptr;
};

}  // namespace pcm
