// Writes whose file calls come short or fail: reads that stop early or fail
// half way through a registry's file, writes that the system stops early,
// and stores that fail. What each leaves is compared with what a plain
// Write leaves: the same lists after short calls, and after a failure the
// same as when the registry's file is missing, or the old lists untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "denylist.h"
#include "faultyfilecalls.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::FaultyFileCalls;
using testing::NamesIn;
using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kApnic = "delegated-apnic-extended-latest";

// One way to write lists, as the window or zelvan-deny runs it, and one
// list that it writes.
struct Driver {
  const char* name;
  std::function<void(PassOptions&)> configure;
  std::function<void(ShownDenyList&)> write;
  const char* list;
};

const Driver kDrivers[] = {
    {"OneCodeLoaded", [](PassOptions&) {}, [](ShownDenyList& list) { list.WriteCommand("CN"); },
     "_CN.deny"},
    {"OneCodeStreamed", [](PassOptions& o) { o.stream = true; },
     [](ShownDenyList& list) { list.WriteCommand("CN"); }, "_CN.deny"},
    {"AllCodes", [](PassOptions&) {}, [](ShownDenyList& list) { list.WriteAll(); }, "_CN.deny"},
    {"AllCodesInSets", [](PassOptions& o) { o.form = LineForm::kNft; },
     [](ShownDenyList& list) { list.WriteAll(); }, "_CN.nft"},
    {"Named", [](PassOptions& o) { o.merge = true; },
     [](ShownDenyList& list) {
       list.WriteNamed("ASIA", {"CN", "JP", "KR"});
     },
     "_ASIA.deny"},
};

// Keeps the system's reason that a failure box comes with.
class DetailToolkit : public RecordingToolkit {
 public:
  void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                  const std::string& detail) override {
    details.push_back(detail);
    RecordingToolkit::FailureBox(text, caption, owner, detail);
  }
  std::vector<std::string> details;
};

// Every file a Write may leave in the folder, hidden ones included, with
// its bytes; the registries' files are left out.
std::map<std::string, std::string> ListsIn(const TempDir& dir) {
  std::map<std::string, std::string> lists;
  for (const std::string& name : NamesIn(dir.path()))
    if (name.rfind("delegated-", 0) != 0) lists[name] = ReadFile(dir / name);
  return lists;
}

std::string Names(const std::map<std::string, std::string>& lists) {
  std::string names;
  for (const auto& [name, bytes] : lists)
    names += name + " ";
  return names;
}

bool ShowsReason(const DetailToolkit& toolkit, int error) {
  const std::string reason = std::strerror(error);
  return std::any_of(toolkit.details.begin(), toolkit.details.end(),
                     [&](const auto& detail) { return detail.find(reason) != std::string::npos; });
}

// The examples in a fresh folder, an old list of the driver's beside them,
// and a Write by the driver with the given file calls; `change` may alter
// the folder first.
struct WriteRun {
  WriteRun(const Driver& driver, bool replace, FileCalls& calls, std::size_t pieceSize,
           const std::function<void(const TempDir&)>& change = {}) {
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    WriteFile(dir / driver.list, "old\n");
    if (change) change(dir);
    PointSlotsAt(dir, slots);
    PassOptions options;
    options.replace = replace;
    options.pieceSize = pieceSize;
    options.threads = 2;
    driver.configure(options);
    ShownDenyList list(slots, toolkit, options, calls);
    driver.write(list);
    lists = ListsIn(dir);
  }

  TempDir dir;
  SourceSlots slots;
  DetailToolkit toolkit;
  std::map<std::string, std::string> lists;
};

// Runs check(driver, replace, pieceSize) for every driver, appending and
// replacing, in small pieces (whose borders fall inside lines) and in the
// usual ones.
template <typename Check>
void ForEachWrite(Check check) {
  for (const Driver& driver : kDrivers) {
    for (const bool replace : {false, true}) {
      for (const std::size_t pieceSize : {std::size_t{100}, kPieceSize}) {
        SCOPED_TRACE(std::string(driver.name) + (replace ? ", replacing" : "") + ", pieces of " +
                     std::to_string(pieceSize));
        check(driver, replace, pieceSize);
      }
    }
  }
}

TEST(FileFaultTest, ShortReadsAndWrites_WriteTheSameLists) {
  ForEachWrite([](const Driver& driver, bool replace, std::size_t pieceSize) {
    FaultyFileCalls shortCalls;
    shortCalls.mostPerCall = 7;
    const WriteRun plain(driver, replace, FileCalls::Standard(), pieceSize);
    const WriteRun cut(driver, replace, shortCalls, pieceSize);

    EXPECT_TRUE(cut.toolkit.boxes.empty()) << cut.toolkit.boxes[0].text;
    EXPECT_EQ(cut.lists, plain.lists);
    EXPECT_NE(plain.lists.at(driver.list), "old\n");
  });
}

TEST(FileFaultTest, ReadFailingHalfWayThroughAFile_LeavesWhatAMissingFileLeaves) {
  ForEachWrite([](const Driver& driver, bool replace, std::size_t pieceSize) {
    // The first reads of the file go well, and are worked on, before one in
    // its middle fails; the reads after it would go well again.
    FaultyFileCalls failing;
    failing.mostPerCall = 64;
    failing.readFailsFrom = 300;
    failing.readFailsTo = 600;
    failing.readFails = [](const std::string& path) {
      return path.find(kApnic) != std::string::npos;
    };
    const WriteRun missing(driver, replace, FileCalls::Standard(), pieceSize,
                           [](const TempDir& dir) { std::filesystem::remove(dir / kApnic); });
    const WriteRun failed(driver, replace, failing, pieceSize);

    EXPECT_GT(failing.faults(), 0);
    EXPECT_TRUE(ShowsReason(failed.toolkit, EIO));
    EXPECT_EQ(failed.lists, missing.lists);
    if (replace) {
      EXPECT_EQ(failed.lists.at(driver.list), "old\n");
    }
  });
}

TEST(FileFaultTest, ReplacementThatCannotBeStored_LeavesEveryOldListAndNoNewFile) {
  for (const Driver& driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    FaultyFileCalls failing;
    // The new files have hidden names until they are stored and renamed.
    failing.storeFails = [](const std::string& path) {
      const std::string name = path.substr(path.rfind('/') + 1);
      return name[0] == '.';
    };
    const WriteRun failed(driver, true, failing, kPieceSize);

    EXPECT_GT(failing.faults(), 0);
    EXPECT_TRUE(ShowsReason(failed.toolkit, EIO));
    // The old list alone: no new list and no new file left behind.
    EXPECT_EQ(failed.lists.at(driver.list), "old\n");
    EXPECT_EQ(failed.lists.size(), 1u) << Names(failed.lists);
  }
}

TEST(FileFaultTest, FolderThatCannotBeStoredAfterTheRename_IsReportedAsAFailure) {
  for (const Driver& driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    FaultyFileCalls failing;
    failing.storeFails = [](const std::string& path) {
      return std::filesystem::is_directory(path);
    };
    const WriteRun replaced(driver, true, FileCalls::Standard(), kPieceSize);
    const WriteRun failed(driver, true, failing, kPieceSize);

    EXPECT_GT(failing.faults(), 0);
    EXPECT_TRUE(ShowsReason(failed.toolkit, EIO));
    // The renames were made: the new lists are in place, only not yet
    // stored for certain, which the failure says.
    EXPECT_EQ(failed.lists, replaced.lists);
  }
}

TEST(FileFaultTest, WriteFailingPartWay_LeavesTheListAsItWas) {
  for (const Driver& driver : kDrivers) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(driver.name) + (replace ? ", replacing" : ""));
      FaultyFileCalls failing;
      failing.mostPerCall = 5;
      // The first short write to the list (or its new file) goes in, and
      // every one after it fails.
      int writes = 0;
      failing.writeFails = [&](const std::string& path) {
        return path.find(driver.list) != std::string::npos && ++writes > 1;
      };
      const WriteRun failed(driver, replace, failing, kPieceSize);

      EXPECT_GT(failing.faults(), 0);
      EXPECT_TRUE(ShowsReason(failed.toolkit, ENOSPC));
      // Cut back to what it held before: no part line stays.
      EXPECT_EQ(failed.lists.at(driver.list), "old\n");
      for (const auto& [name, bytes] : failed.lists)
        EXPECT_NE(name[0], '.') << "a new file left behind: " << name;
    }
  }
}

}  // namespace
}  // namespace zelvan
