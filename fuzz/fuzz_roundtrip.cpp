// Loads a version 2 map file (the input after a "QDM" header with version 2), saves the map,
// loads the saved file into a fresh map and checks that the two maps agree in everything the
// format can hold (fuzz::CheckRoundTrip lists what it cannot). Saving the second map must give
// the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/mapfile.h"
#include "fuzzsupport.h"
#include "model/tmap.h"

using namespace veldmap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = fuzz::ScratchPath("roundtrip-in.qdm");
  static const std::string first = fuzz::ScratchPath("roundtrip-1.qdm");
  static const std::string second = fuzz::ScratchPath("roundtrip-2.qdm");
  static TMap& a = *new TMap;
  static TMap& b = *new TMap;

  std::string bytes = "QDM\x02";
  bytes.append(reinterpret_cast<const char*>(data), size);
  fuzz::WriteScratch(input, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

  // A file cut short still leaves what was read before the fault; that map must save too.
  std::string fileName;
  (void)LoadFromFile(a, input, TMergeOptions{}, fileName);
  a.Modified = true;
  if (SaveToFile(a, first, fileName)) fuzz::Fail("saving failed");
  if (a.Modified || fileName != first) fuzz::Fail("a save left the map marked or misnamed");

  if (LoadFromFile(b, first, TMergeOptions{}, fileName)) fuzz::Fail("the saved file does not load");
  a.BuildPortalLinks();
  b.BuildPortalLinks();
  fuzz::CheckRoundTrip(a, b);

  if (SaveToFile(b, second, fileName)) fuzz::Fail("saving the reloaded map failed");
  if (fuzz::ReadScratch(first) != fuzz::ReadScratch(second)) {
    fuzz::Fail("saving the reloaded map gave other bytes");
  }
  // Both maps start the next input empty (see fuzz::ResetToSample).
  fuzz::ResetToEmpty(a);
  fuzz::ResetToEmpty(b);
  return 0;
}
