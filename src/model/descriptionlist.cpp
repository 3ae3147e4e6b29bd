/*
 * Keeps a list of lines as one string in which each line is followed by a 0 byte, next to a
 * running count. Reading walks from one 0 byte to the next through the iterator, and both indexing
 * and searching build on that walk. Writers change buffer and count together, because size() and
 * empty() look at the count alone.
 */
#include "model/descriptionlist.h"

#include <algorithm>
#include <cstring>

namespace veldmap {

std::string_view DescriptionList::Iterator::operator*() const {
  const void* zero = std::memchr(pos_, 0, static_cast<std::size_t>(end_ - pos_));
  const char* stop = zero ? static_cast<const char*>(zero) : end_;
  return {pos_, static_cast<std::size_t>(stop - pos_)};
}

DescriptionList::Iterator& DescriptionList::Iterator::operator++() {
  const void* zero = std::memchr(pos_, 0, static_cast<std::size_t>(end_ - pos_));
  // Lands just past the 0 byte, so after the last line the position equals end(). The lines "ab"
  // and "c" give positions 0, 3 and 5.
  pos_ = zero ? static_cast<const char*>(zero) + 1 : end_;
  return *this;
}

std::string_view DescriptionList::operator[](std::size_t i) const {
  auto it = begin();
  for (std::size_t k = 0; k < i && it != end(); ++k) ++it;
  return it == end() ? std::string_view() : *it;
}

void DescriptionList::Add(std::string_view line) {
  const std::size_t start = buffer_.size();
  buffer_.append(line.data(), line.size());
  // A line holds no 0 byte, the buffer's separator; a rare line that does gets blanks instead.
  if (std::memchr(line.data(), 0, line.size()) != nullptr) {
    std::replace(buffer_.begin() + static_cast<std::ptrdiff_t>(start), buffer_.end(), '\0', ' ');
  }
  buffer_.push_back('\0');
  ++count_;
}

void DescriptionList::AddPacked(std::string_view packed, std::size_t count) {
  if (buffer_.empty()) {
    buffer_.assign(packed);
  } else {
    buffer_.append(packed);
  }
  // The count is taken as given, so it must match the 0 bytes in `packed`.
  count_ += static_cast<std::uint32_t>(count);
}

void DescriptionList::Clear() {
  buffer_.clear();
  count_ = 0;
}

void DescriptionList::Release() {
  // The temporary takes over the old memory and frees it at the end of the statement.
  std::string().swap(buffer_);
  count_ = 0;
}

bool DescriptionList::Contains(std::string_view line) const {
  return std::any_of(begin(), end(), [line](std::string_view l) { return l == line; });
}

void DescriptionList::Assign(const std::vector<std::string>& lines) {
  Clear();
  for (const auto& line : lines) Add(line);
}

void DescriptionList::AssignBuffer(std::string_view buffer) {
  buffer_.assign(buffer.data(), buffer.size());
  count_ = static_cast<std::uint32_t>(std::count(buffer_.begin(), buffer_.end(), '\0'));
}

std::vector<std::string> DescriptionList::Lines() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::string_view line : *this) out.emplace_back(line);
  return out;
}

}  // namespace veldmap
