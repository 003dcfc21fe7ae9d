// Raw device path bytes for tests that need paths no text form can spell: malformed nodes,
// cut-off paths, and buffers of exactly their size so that the address sanitizer catches a
// read past the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/protocols/device_path.h"

namespace test_paths {

using Bytes = std::vector<uint8_t>;

// A node of `length` bytes (header included) whose Length field says `stated_length`.
inline Bytes Node(uint8_t type, uint8_t subtype, uint16_t length, uint16_t stated_length) {
  Bytes node(length < 4 ? 4 : length, 0x5A);
  node[0] = type;
  node[1] = subtype;
  node[2] = static_cast<uint8_t>(stated_length);
  node[3] = static_cast<uint8_t>(stated_length >> 8);
  return node;
}
inline Bytes Node(uint8_t type, uint8_t subtype, uint16_t length) { return Node(type, subtype, length, length); }

inline Bytes EndEntire() { return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4); }
inline Bytes EndInstance() { return Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

inline Bytes Prefix(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

// A heap copy of exactly bytes.size() bytes.
class ExactBuffer {
 public:
  explicit ExactBuffer(const Bytes& bytes) : size_(bytes.size()), data_(new uint8_t[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  EFI_DEVICE_PATH_PROTOCOL* path() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(data_.get()); }
  Bytes bytes() const { return Bytes(data_.get(), data_.get() + size_); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

// The first `size` bytes at `path`.
inline Bytes BytesOf(const EFI_DEVICE_PATH_PROTOCOL* path, size_t size) {
  const uint8_t* start = reinterpret_cast<const uint8_t*>(path);
  return Bytes(start, start + size);
}

}  // namespace test_paths
