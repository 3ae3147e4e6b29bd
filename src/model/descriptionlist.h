#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace veldmap {

// The description lines of one location: Windows-1251 text, one entry per line.
//
// The lines live in one buffer, each ended by a 0 byte exactly as the map file stores them, so a
// location costs one allocation however many lines it has and emptying the whole world stays
// cheap. A line therefore cannot hold a 0 byte: one that arrives with it keeps a blank there.
class DescriptionList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const char* pos, const char* end) : pos_(pos), end_(end) {}
    std::string_view operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }

   private:
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
  };

  Iterator begin() const { return {buffer_.data(), buffer_.data() + buffer_.size()}; }
  Iterator end() const {
    return {buffer_.data() + buffer_.size(), buffer_.data() + buffer_.size()};
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Line i in order; walks the buffer, so prefer iteration for whole lists.
  std::string_view operator[](std::size_t i) const;

  void Add(std::string_view line);
  // Appends `count` lines given as `packed`: each followed by a 0 byte and holding none, as the
  // buffer keeps them. One allocation for a whole record's lines.
  void AddPacked(std::string_view packed, std::size_t count);
  void Clear();
  // True when a line equal byte for byte to `line` is in the list.
  bool Contains(std::string_view line) const;
  // Replaces the contents with `lines`.
  void Assign(const std::vector<std::string>& lines);
  // Replaces the contents with a buffer as Buffer() gives it: every line followed by a 0 byte.
  void AssignBuffer(std::string_view buffer);
  std::vector<std::string> Lines() const;

  // The raw buffer: every line followed by a 0 byte.
  const std::string& Buffer() const { return buffer_; }
  void Release();  // frees the buffer's memory as well

 private:
  std::string buffer_;
  std::uint32_t count_ = 0;
};

}  // namespace veldmap
