// Feeds arbitrary bytes to the XML importer alone, into an empty map or into a map that already
// holds data (the choice is drawn from the input, so a replay makes the same one). Some imported
// maps are saved and read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/mapfile.h"
#include "fuzzsupport.h"
#include "model/tmap.h"

using namespace veldmap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("import.xml");
  // One map for each start, each put back after every input (see fuzz::ResetToSample).
  static TMap& emptyMap = *new TMap;
  static TMap& sampleMap = fuzz::NewSampleMap();
  fuzz::WriteScratch(path, data, size);

  const std::uint32_t h = fuzz::InputHash(data, size);
  const bool empty = h % 2 == 0;
  TMap& map = empty ? emptyMap : sampleMap;
  const Message message = ImportXml(map, path);
  if (message && message->empty()) fuzz::Fail("an empty message");
  if (empty) {
    // Every value of the import goes through the setters, which leave the outer ring alone.
    if (!fuzz::RingIsEmpty(map)) fuzz::Fail("the import wrote a value on the outer ring");
  }
  // A save costs more than most imports: one input in eight checks that the map saves.
  if (h / 2 % 8 == 0) fuzz::CheckSaveAndReload(map);
  if (empty) {
    fuzz::ResetToEmpty(map);
  } else {
    fuzz::ResetToSample(map);
  }
  return 0;
}
