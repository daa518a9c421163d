// Fuzzes loading and the Write command: the input is a delegation file in three
// of the five slots (beside a missing and an empty one), and Writes for a few
// codes append to fresh deny files. Every line written must be a Deny line of
// an aligned block with a canonical address, or a sum line, and each sum line
// must count exactly the addresses of the Deny lines above it in its Write.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "cmyfile.h"
#include "denylist.h"
#include "fuzzcheck.h"
#include "loadsource.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "sourceslot.h"
#include "sumcheck.h"
#include "tempdir.h"

namespace zelvan::fuzz {
namespace {

using testing::ReadFile;
using testing::RecordingToolkit;
using testing::ShownDenyList;
using testing::TempDir;
using testing::WriteFile;

// A plain code, the empty one (it selects records with an empty country field)
// and one that holds the field separator.
const char* const kCodes[] = {"CN", "", "A|B"};

// Checks the lines one Write appended and returns the sum its last line gives.
std::uint64_t CheckWrite(const std::string& appended, const std::string& code) {
  const std::string what = "Write for \"" + code + "\"";
  Check(!appended.empty() && appended.back() == '\n', what + ": ends inside a line");
  const testing::SumCheck check = testing::CheckSumLines(appended);
  Check(check.ok, what + ": " + check.problem);
  Check(check.sumLines == kSlotCount && check.endsWithSum,
        what + ": not one sum line per pass at the end");
  return static_cast<std::uint64_t>(check.lastSum);
}

void CheckSlotLines(const SourceSlot& slot, const PlainSplit& expected, std::size_t size) {
  Check(slot.length == size, "slot length differs from the file");
  Check(slot.nBuff >= 0, "negative line count");
  // An empty file leaves the slot empty, whatever its buffer.
  if (size == 0) {
    Check(slot.nBuff == 0, "lines in an empty file");
    return;
  }
  CheckSplit(expected, slot.buffer.get(), size, slot.LineTable,
             static_cast<std::size_t>(slot.nBuff), "LoadSource");
}

struct Folder {
  TempDir dir;
  std::string source = dir / "delegated-apnic-extended-latest";
  std::string empty = dir / "delegated-arin-extended-latest";
  std::string missing = dir / "delegated-lacnic-extended-latest";
};

}  // namespace
}  // namespace zelvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvan;
  using namespace zelvan::fuzz;
  static const Folder folder;
  const std::string input(reinterpret_cast<const char*>(data), size);
  WriteFile(folder.source, input);
  WriteFile(folder.empty, "");

  RecordingToolkit toolkit;
  SourceSlots slots;
  const std::string paths[kSlotCount] = {folder.source, folder.source, folder.missing, folder.empty,
                                         folder.source};
  for (int slot = 1; slot <= kSlotCount; ++slot)
    slots[slot].path = paths[static_cast<std::size_t>(slot - 1)];
  // The first pass loads each slot; the later ones use the lines in memory.
  ShownDenyList denyList(slots, toolkit);
  // The same Writes reading the files in pieces, as zelvan-deny does for one
  // code; small pieces put their borders everywhere in the input.
  PassOptions streaming;
  streaming.stream = true;
  streaming.pieceSize = 1 + size % 61;
  ShownDenyList streamed(slots, toolkit, streaming);
  const PlainSplit expected = SplitPlainly(input.data(), size);
  for (const std::string code : kCodes) {
    const std::string deny = folder.dir / ("_" + code + ".deny");
    ::unlink(deny.c_str());
    denyList.WriteCommand(code);
    const std::string first = ReadFile(deny);
    Check(CheckWrite(first, code) == static_cast<std::uint64_t>(denyList.nSum()),
          "the last sum line differs from the running sum");
    // A second Write appends the same lines, its sums started anew.
    denyList.WriteCommand(code);
    const std::string both = ReadFile(deny);
    Check(both.size() == 2 * first.size() && both.compare(first.size(), first.size(), first) == 0,
          "a second Write appends other lines");
    ::unlink(deny.c_str());
    streamed.WriteCommand(code);
    Check(ReadFile(deny) == first, "reading in pieces writes other lines");
    ::unlink(deny.c_str());
    for (const int slot : {1, 2, 5})
      CheckSlotLines(slots[slot], expected, size);
  }
  for (const testing::RecordedBox& box : toolkit.boxes)
    Check(box.caption == kFileReadCaption && box.text == folder.missing + "\r\n\r\n" + kOpenFailed,
          "unexpected box: " + box.caption + ": " + box.text);
  return 0;
}
