// Feeds arbitrary bytes to the recovery journal's reader, as start-up reads a journal left by a
// program that was killed: whole, torn anywhere, with flipped bits, records of every kind in any
// order. Whatever it gives back must be a map that journals the same way again: its base record
// read back holds exactly that map, and a location record appended to a journal that was read to
// its end is replayed on top of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/recovery.h"
#include "fuzzsupport.h"
#include "model/mapcontent.h"
#include "model/tmap.h"

namespace {

using namespace veldmap;
using namespace veldmap::recovery;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const JournalContents contents = ReadJournal(bytes);
  if (!contents.header && (contents.map || contents.records != 0))
    fuzz::Fail("a map or records without a header");
  if (!contents.map) return 0;
  const TMap& map = *contents.map;
  if (map.Modified) fuzz::Fail("a map given back is marked as changed");

  // The map journals again as itself.
  std::string again(kJournalMagic);
  AppendHeader(*contents.header, again);
  AppendBase(map, again);
  const std::uint32_t h = fuzz::InputHash(data, size);
  const std::int32_t x = kMinCoord + static_cast<std::int32_t>(h % kSide);
  const std::int32_t y = kMinCoord + static_cast<std::int32_t>(h / kSide % kSide);
  const JournalContents reread = ReadJournal(again);
  if (!reread.map || reread.torn || reread.records != 1) fuzz::Fail("a base did not read back");
  if (!SameContent(*reread.map, map)) fuzz::Fail("a base read back otherwise");
  if (reread.header->mapPath != contents.header->mapPath ||
      !(reread.header->file == contents.header->file))
    fuzz::Fail("a header read back otherwise");

  // An edit appended after a journal read to its end is replayed.
  if (!contents.torn) {
    TMap& edited = *reread.map;
    edited.Radiation(x, y) = static_cast<std::uint8_t>(edited.Radiation(x, y) + 1);
    edited.Descriptions(x, y).Add("fuzz");
    std::string appended(bytes);
    AppendLocation(edited, x, y, appended);
    const JournalContents replayed = ReadJournal(appended);
    if (!replayed.map || replayed.torn || replayed.records != contents.records + 1)
      fuzz::Fail("an appended edit was not read");
    if (!SameLocation(*replayed.map, edited, x, y)) fuzz::Fail("an appended edit was lost");
  }
  return 0;
}
