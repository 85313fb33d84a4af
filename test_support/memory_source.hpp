/*
 * Serves a string as a TagSource and counts each read and the bytes it returns, so tests can check
 * how much of a file a decoder reads. A read reaching past the end fails the current test, yet
 * still returns the part that exists.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "decode/id3v2.hpp"

namespace id3sniff::testing {

// A file in memory that counts what is read of it.
class MemorySource final : public TagSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
    EXPECT_LE(offset + count, bytes_.size()) << "a read past the file's end";
    out = offset < bytes_.size() ? bytes_.substr(offset, count) : std::string();
    ++reads;
    read_bytes += out.size();
    return true;
  }
  std::size_t reads = 0;
  std::size_t read_bytes = 0;

 private:
  std::string bytes_;
};

}  // namespace id3sniff::testing
