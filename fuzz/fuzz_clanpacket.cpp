// Feeds arbitrary bytes to the clan packet reader and to the sighting decoder beneath it. The
// first byte picks the way:
// - even: the rest is a file, read as a packet all the way through the decoder. Whatever it
//   gives must be valid sightings, every skipped row counted under one fault; and the sightings
//   written as a packet of our own must read back the same.
// - odd: the rest is a row of nine raw column values (see ReadRow), decoded as a store's or a
//   packet's row is. A row taken must be a valid sighting made of exactly those values, and
//   decode the same once more from the columns a store would write for it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clan/packet.h"
#include "clan/sighting.h"
#include "clan/sightingrow.h"
#include "fuzzsupport.h"

using namespace veldmap;
using namespace veldmap::clan;

namespace {

void CheckCount(const SkipCount& skipped) {
  std::size_t sum = 0;
  for (const std::size_t n : skipped.byFault) sum += n;
  if (sum != skipped.total) fuzz::Fail("the skipped rows do not add up by fault");
  if (skipped.byFault[static_cast<int>(Fault::kNone)] != 0) fuzz::Fail("a sound row skipped");
}

void FuzzPacket(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("packet.vclan");
  static const std::string again = fuzz::ScratchPath("again.vclan");
  fuzz::WriteScratch(path, data, size);
  std::vector<Sighting> read;
  SkipCount skipped;
  const Message error = ReadPacket(
      path, [&](const Sighting& s) { read.push_back(s); }, skipped);
  if (error && error->empty()) fuzz::Fail("an empty message");
  if (error && error->find('\n') != std::string::npos) fuzz::Fail("a message of two lines");
  CheckCount(skipped);
  for (const Sighting& s : read) {
    if (!IsValid(s)) fuzz::Fail("an invalid sighting handed on");
  }
  if (fuzz::ReadScratch(path).size() != size) fuzz::Fail("the packet changed by being read");
  if (error || read.empty()) return;

  // Written again and read back: the first of each key, as the writer keeps it.
  std::map<SightingKey, Sighting> first;
  for (const Sighting& s : read) first.emplace(KeyOf(s), s);
  std::size_t written = 0;
  const Message write = WritePacket(
      again,
      [&](const SightingSink& sink) -> Message {
        for (const Sighting& s : read) sink(s);
        return std::nullopt;
      },
      written);
  if (write) fuzz::Fail("valid sightings could not be written as a packet");
  if (written != first.size()) fuzz::Fail("the writer kept another number of sightings");
  std::map<SightingKey, Sighting> back;
  SkipCount skippedAgain;
  if (ReadPacket(
          again, [&](const Sighting& s) { back.emplace(KeyOf(s), s); }, skippedAgain)) {
    fuzz::Fail("a packet of our own does not read");
  }
  if (skippedAgain.total != 0 || back != first) fuzz::Fail("a packet of our own read otherwise");
}

// Interesting numbers, picked by a byte below 0x80; a byte from 0x80 up is followed by eight
// bytes of a number of its own.
constexpr std::int64_t kNumbers[] = {0,
                                     1,
                                     -1,
                                     2,
                                     3,
                                     4,
                                     5,
                                     6,
                                     7,
                                     127,
                                     128,
                                     179,
                                     180,
                                     -179,
                                     -180,
                                     255,
                                     256,
                                     511,
                                     512,
                                     INT32_MAX,
                                     static_cast<std::int64_t>(INT32_MAX) + 1,
                                     INT32_MIN,
                                     static_cast<std::int64_t>(INT32_MIN) - 1,
                                     kMaxSeenAt,
                                     kMaxSeenAt + 1,
                                     INT64_MAX,
                                     INT64_MIN};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes(std::size_t n) {
    n = std::min(n, size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A column: a type byte (its value modulo 5: NULL, integer, real, text, blob), then for an
// integer a number (see kNumbers), for a text or blob a length byte and that many bytes; a
// length of 255 is followed by a filler byte and a second length byte, for texts of 255 and more
// (up to 1,275 bytes, past the longest line).
void FuzzRow(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::string texts[kSightingColumnCount];
  SightingRow row;
  for (int i = 0; i < kSightingColumnCount; ++i) {
    ColumnValue& v = row[static_cast<std::size_t>(i)];
    v.type = static_cast<ColumnValue::Type>(in.Byte() % 5);
    if (v.type == ColumnValue::Type::kInteger) {
      const std::uint8_t pick = in.Byte();
      if (pick < 0x80) {
        v.integer = kNumbers[pick % std::size(kNumbers)];
      } else {
        const std::string bytes = in.Bytes(8);
        std::uint64_t n = 0;
        std::memcpy(&n, bytes.data(), bytes.size());
        v.integer = static_cast<std::int64_t>(n);
      }
    } else if (v.type == ColumnValue::Type::kText || v.type == ColumnValue::Type::kBlob) {
      std::string& text = texts[i];
      const std::uint8_t length = in.Byte();
      if (length == 255) {
        const char filler = static_cast<char>(in.Byte());
        text.assign(255 + std::size_t{in.Byte()} * 4, filler);
      } else {
        text = in.Bytes(length);
      }
      v.bytes = text;
    }
  }
  Sighting s;
  SkipCount skipped;
  const bool taken = DecodeSighting(row, s, skipped);
  CheckCount(skipped);
  if (skipped.total != (taken ? 0u : 1u)) fuzz::Fail("a row not counted once");
  if (!taken) return;
  if (!IsValid(s)) fuzz::Fail("an invalid sighting taken");
  if (s.player != row[0].bytes || s.device != row[1].bytes || s.sequence != row[2].integer ||
      s.x != row[3].integer || s.y != row[4].integer ||
      static_cast<std::int64_t>(s.layer) != row[5].integer || s.value != row[6].integer ||
      s.text != row[7].bytes || s.seenAt != row[8].integer) {
    fuzz::Fail("a sighting that is not what the row said");
  }
  using T = ColumnValue::Type;
  const SightingRow canonical = {ColumnValue{T::kText, 0, s.player},
                                 ColumnValue{T::kText, 0, s.device},
                                 ColumnValue{T::kInteger, s.sequence, {}},
                                 ColumnValue{T::kInteger, s.x, {}},
                                 ColumnValue{T::kInteger, s.y, {}},
                                 ColumnValue{T::kInteger, static_cast<int>(s.layer), {}},
                                 ColumnValue{T::kInteger, s.value, {}},
                                 ColumnValue{T::kBlob, 0, s.text},
                                 ColumnValue{T::kInteger, s.seenAt, {}}};
  Sighting again;
  if (!DecodeSighting(canonical, again, skipped) || again != s) {
    fuzz::Fail("a sighting does not decode again from its own columns");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    FuzzPacket(data + 1, size - 1);
  } else {
    FuzzRow(data + 1, size - 1);
  }
  return 0;
}
