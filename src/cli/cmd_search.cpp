// veldmap-cli search FILE... TEXT [--json] [policies]: the locations whose description lines
// hold one of the words of TEXT, as the search window lists them.
#include <memory>
#include <string>

#include "cli/common.h"
#include "search/descriptionsearch.h"
#include "text/cp1251.h"

namespace veldmap::cli {

int RunSearch(const std::vector<std::string>& words) {
  std::map<std::string, int> arity{{"--json", 0}};
  AddPolicyOptions(arity);
  Args args;
  TMergeOptions options;
  std::string error;
  if (!ParseArgs(words, arity, args, error) || !ReadPolicies(args, options, error)) {
    return UsageError("search: " + error);
  }
  // Two words are the least that works: one map file and the text to search for.
  if (args.positional.size() < 2) return UsageError("search: needs map FILE... and the TEXT");

  // The last word is the text, the words before it are files. A text of several words must
  // therefore be quoted in the shell.
  const std::vector<std::string> files(args.positional.begin(), args.positional.end() - 1);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  const bool clean = LoadMaps(*map, files, options, mapFileName);

  const std::vector<SearchResult> results =
      SearchDescriptions(*map, CutKeywords(SearchTextFromUtf8(args.positional.back())));
  const bool json = args.Has("--json");
  std::string out;
  // The count can stand before the results because the search is complete by now.
  if (json) out = "{\"count\":" + std::to_string(results.size()) + ",\"results\":[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchResult& r = results[i];
    if (json) {
      // The comma depends on the index and not on out being empty, since out is also emptied
      // between results.
      if (i != 0) out += ',';
      out += "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
             ",\"line\":" + JsonString(r.line) + '}';
    } else {
      out += LocationKey(r.x, r.y) + '\t' + Cp1251ToUtf8(r.line) + '\n';
    }
    // Writes in pieces of about 1 MiB (1048576 bytes), so a long list of results is not held as
    // text in full.
    if (out.size() >= (1u << 20)) {
      WriteOut(out);
      out.clear();
    }
  }
  // Closes the array and the object; with no results the output is {"count":0,"results":[]}.
  if (json) out += "]}\n";
  WriteOut(out);
  const bool written = FlushOut();
  return clean && written ? kOk : kShownMessage;
}

}  // namespace veldmap::cli
