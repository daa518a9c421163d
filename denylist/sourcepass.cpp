#include <memory>
#include <optional>
#include <vector>

#include "cmyfile.h"
#include "denyfilepath.h"
#include "denylist.h"
#include "linepieces.h"
#include "loadsource.h"
#include "passreport.h"
#include "patternsearch.h"
#include "piecereader.h"
#include "platformpaths.h"
#include "recordowner.h"
#include "recordselection.h"
#include "resource.h"
#include "shellquote.h"

namespace zelvan {
namespace {

// Lines are handed to the file in chunks of about this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

}  // namespace

DenyList::DenyList(SourceSlots& slots, Toolkit& toolkit, PassOptions options)
    : slots_(slots), toolkit_(toolkit), options_(options), maker_(options_) {
  pending_.lines.reserve(kWriteChunk + 4096);
}

DenyList::~DenyList() = default;

void DenyList::SourcePass(int slotNumber, std::string countryCode) {
  SourceSlot& slot = slots_[slotNumber];
  pending_.Clear();
  // Lines wait in pending_ until the deny file is open, then go in chunks.
  DenyFile* file = nullptr;
  bool written = true;
  const auto take = [&](bool ipv6, const char* line) {
    maker_.TakeRecord(line, ipv6, pending_);
    return written = file == nullptr || FlushFull(*file);
  };
  const std::string ipv4 = SelectionPattern(countryCode, "ipv4");
  const std::string ipv6 = SelectionPattern(countryCode, "ipv6");
  const bool both = options_.family == Family::kBoth;
  const bool onlyIpv6 = options_.family == Family::kIpv6;
  // With both families, one search for what both patterns start with keeps
  // the file's order, and the line's own text tells which one it holds.
  const std::string searched = both ? "|" + countryCode + "|ipv" : onlyIpv6 ? ipv6 : ipv4;
  // The search only finds the lines to look at; the rule of every pass
  // decides. The family of a line's record: 0 IPv4, 1 IPv6, -1 none.
  const auto familyOf = [&](const char* line) {
    switch (OwnedBy(line, countryCode, options_.family)) {
      case Owned::kIpv4:
        return 0;
      case Owned::kIpv6:
        return 1;
      case Owned::kNot:
        break;
    }
    return -1;
  };
  const auto selectLine = [&](const char* line) {
    const int family = familyOf(line);
    return family < 0 || take(family == 1, line);
  };

  if (options_.stream) {
    // What the file gave is dropped when the read fails half way, as a slot
    // that cannot be loaded is empty.
    if (!TakeStreamed(slot, searched, familyOf)) pending_.Clear();
  } else if (slot.nBuff < 1) {
    LoadSource(slot, toolkit_);
  }

  txtOutPath_ = DenyPathOf(slot, countryCode);
  toolkit_.SetDlgItemText(kItemOutPath, txtOutPath_);
  if (slotNumber == 1) {
    nSum_ = 0;
    ipv6Sum_ = {};
  }

  DenyFile own;
  file = OpenDenyFile(own);
  if (file == nullptr) return;
  if (!options_.stream) ForEachSelectedLine(slot, searched, selectLine);
  if (written) {
    maker_.EndPart(pending_, nSum_, ipv6Sum_);
    written = Flush(*file);
  }
  if (written) writtenBlocks_ += pending_.blocks;
  // The set forms' elements come from all the passes that a file gets.
  if (written && IsSetForm(options_.form))
    setRanges_[txtOutPath_].Append(pending_.ranges4, pending_.ranges6);
  // What could not be written is cut back from the file and from the sums.
  PassFacts facts;
  facts.skippedIpv4 = pending_.skippedIpv4;
  facts.skippedIpv6 = pending_.skippedIpv6;
  pending_.Clear();
  // A replacement stays open for the Write's next passes.
  if (file == &own && !own.Close()) written = false;
  if (!written) {
    Fail(kDenyWriteFailed, *file);
    return;
  }

  facts.code = countryCode;
  facts.path = txtOutPath_;
  facts.nSum = nSum_;
  facts.ipv6 = HasIpv6(options_.family);
  if (facts.ipv6) ipv6Sum_.AppendDecimal(facts.ipv6Sum);
  // A replacement's report waits until the list is in place: until then
  // nothing is saved.
  if (file != &own) {
    heldReports_ += PassReport(facts);
  } else {
    toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + PassReport(facts));
  }
}

PieceReader& DenyList::Reader() {
  if (!reader_) reader_ = std::make_unique<PieceReader>(options_.threads);
  return *reader_;
}

bool DenyList::TakeStreamed(const SourceSlot& slot, const std::string& searched,
                            const std::function<int(const char* line)>& familyOf) {
  CMyFile source(slot.path, toolkit_);
  std::optional<LinePieces> file = source.OpenInPieces(slot.path.c_str());
  if (!file) return false;
  PieceReader& reader = Reader();
  const PatternSearch search(searched);
  std::vector<PartMaker> makers(reader.size(), PartMaker(options_));
  std::vector<Part> parts(file->Count(options_.pieceSize));
  const auto take = [&](std::size_t, std::size_t i, unsigned worker, char* begin, char* end) {
    ForEachSelectedLineIn(begin, end, search, searched, [&](const char* line) {
      const int family = familyOf(line);
      if (family >= 0) makers[worker].TakeRecord(line, family == 1, parts[i]);
      return true;
    });
  };
  const std::string reason = reader.Read({&*file}, options_.pieceSize, take).front();
  if (!reason.empty()) {
    source.ReportReadFailure(slot.path.c_str(), reason);
    return false;
  }
  for (Part& part : parts)
    pending_.Append(std::move(part));
  return true;
}

std::string DenyList::DenyPathOf(const SourceSlot& slot, const std::string& countryCode) const {
  const char* extension = DenyFileExtension(options_.form);
  if (options_.outFolder.empty()) return DenyFilePath(slot.path, countryCode, extension);
  std::string folder = options_.outFolder;
  if (folder.back() != kFolderSeparator) folder.push_back(kFolderSeparator);
  return DenyFilePath(folder, countryCode, extension);
}

DenyFile* DenyList::OpenDenyFile(DenyFile& own) {
  if (!options_.replace) {
    if (!own.Open(txtOutPath_)) {
      Fail(kDenyOpenFailed, own);
      return nullptr;
    }
    if (own.cutBack() > 0) toolkit_.Notice(CutBackNotice(txtOutPath_, own.cutBack()));
    return &own;
  }
  std::unique_ptr<DenyFile>& replacement = replacements_[txtOutPath_];
  // One try a Write: a replacement that could not be opened stays closed,
  // with its reason, for the Write's other passes.
  if (!replacement) {
    replacement = std::make_unique<DenyFile>();
    if (replacement->OpenReplacement(txtOutPath_, &sweep_) && !options_.preamble.empty() &&
        !replacement->Write(options_.preamble)) {
      Fail(kDenyWriteFailed, *replacement);
      replacement->Close();
    }
    if (replacement->leftoversRemoved() > 0)
      toolkit_.Notice(
          LeftoversNotice(FolderOf(replacement->target()), replacement->leftoversRemoved()));
  }
  if (replacement->is_open()) return replacement.get();
  Fail(kDenyOpenFailed, *replacement);
  return nullptr;
}

void DenyList::FinishReplacements(bool whole) {
  bool replaced = whole;
  for (auto& [path, file] : replacements_) {
    if (!whole || !file->is_open()) {
      file->Close();
      replaced = false;
    } else if (!file->Commit()) {
      txtOutPath_ = path;
      Fail(kDenyWriteFailed, *file);
      replaced = false;
    }
  }
  replacements_.clear();
  // The reports tell only of lists that are in place; a list not written
  // denies nothing.
  if (replaced) {
    toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + heldReports_);
  } else {
    nSum_ = 0;
    ipv6Sum_ = {};
  }
  heldReports_.clear();
}

bool DenyList::FlushFull(DenyFile& file) {
  return pending_.lines.size() < kWriteChunk || Flush(file);
}

bool DenyList::Flush(DenyFile& file) {
  if (!file.Write(pending_.lines)) return false;
  nSum_ += pending_.sum;
  ipv6Sum_.Add(pending_.ipv6Sum);
  pending_.lines.clear();
  pending_.sum = 0;
  pending_.ipv6Sum = {};
  return true;
}

void DenyList::Fail(const char* text, const DenyFile& file) {
  toolkit_.FailureBox(text, kDenyCaption, BoxOwner::kDialog,
                      ShellQuote(txtOutPath_) + ": " + file.error());
}

}  // namespace zelvan
