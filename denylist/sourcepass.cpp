#include "cmyfile.h"
#include "denyfilepath.h"
#include "denylist.h"
#include "lineform.h"
#include "loadsource.h"
#include "passreport.h"
#include "patternsearch.h"
#include "platformpaths.h"
#include "rangecover.h"
#include "recordselection.h"
#include "resource.h"
#include "splitfields.h"

namespace zelvan {
namespace {

// Lines are handed to the file in chunks of about this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

// Room for "/" and a prefix length behind an address.
constexpr std::size_t kPrefixRoom = 4;

std::size_t AppendPrefix(char* block, std::size_t length, int prefix) {
  block[length++] = '/';
  if (prefix >= 100) block[length++] = static_cast<char>('0' + prefix / 100);
  if (prefix >= 10) block[length++] = static_cast<char>('0' + prefix / 10 % 10);
  block[length++] = static_cast<char>('0' + prefix % 10);
  return length;
}

}  // namespace

void DenyList::Part::Clear() {
  lines.clear();
  sum = 0;
  ipv6Sum = {};
  skippedIpv4 = skippedIpv6 = 0;
  ranges4.clear();
  ranges6.clear();
}

DenyList::DenyList(SourceSlots& slots, Toolkit& toolkit, PassOptions options)
    : slots_(slots), toolkit_(toolkit), options_(options) {
  pending_.lines.reserve(kWriteChunk + 4096);
}

void DenyList::SourcePass(int slotNumber, std::string countryCode) {
  SourceSlot& slot = slots_[slotNumber];
  pending_.Clear();
  // Lines wait in pending_ until the deny file is open, then go in chunks.
  DenyFile* file = nullptr;
  bool written = true;
  const auto take = [&](bool ipv6, const char* line) {
    TakeRecord(line, ipv6, pending_);
    return written = file == nullptr || FlushFull(*file);
  };
  const std::string ipv4 = SelectionPattern(countryCode, "ipv4");
  const std::string ipv6 = SelectionPattern(countryCode, "ipv6");
  const bool both = options_.family == Family::kBoth;
  const bool onlyIpv6 = options_.family == Family::kIpv6;
  // With both families, one search for what both patterns start with keeps
  // the file's order, and the line's own text tells which one it holds.
  const std::string searched = both ? "|" + countryCode + "|ipv" : onlyIpv6 ? ipv6 : ipv4;
  const auto selectLine = [&](const char* line) {
    if (!both) return take(onlyIpv6, line);
    if (FindPattern(line, ipv4.c_str()) != 0) return take(false, line);
    if (FindPattern(line, ipv6.c_str()) != 0) return take(true, line);
    return true;
  };

  if (options_.stream) {
    // The file is read part by part and not kept. What it gave is dropped
    // when the read fails half way, as a slot that cannot be loaded is empty.
    const PatternSearch search(searched);
    CMyFile source(slot.path, toolkit_);
    const bool read = source.ReadLineRuns(slot.path.c_str(), [&](char* begin, char* end) {
      ForEachSelectedLineIn(begin, end, search, searched, selectLine);
    });
    if (!read) pending_.Clear();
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
    EndPart(pending_, nSum_, ipv6Sum_);
    written = Flush(*file);
  }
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
  toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + PassReport(facts));
}

std::string DenyList::DenyPathOf(const SourceSlot& slot, const std::string& countryCode) const {
  if (options_.outFolder.empty()) return DenyFilePath(slot.path, countryCode);
  std::string folder = options_.outFolder;
  if (folder.back() != kFolderSeparator) folder.push_back(kFolderSeparator);
  return DenyFilePath(folder, countryCode);
}

DenyFile* DenyList::OpenDenyFile(DenyFile& own) {
  if (!options_.replace) {
    if (own.Open(txtOutPath_)) return &own;
    Fail(kDenyOpenFailed, own);
    return nullptr;
  }
  std::unique_ptr<DenyFile>& replacement = replacements_[txtOutPath_];
  // One try a Write: a replacement that could not be opened stays closed,
  // with its reason, for the Write's other passes.
  if (!replacement) {
    replacement = std::make_unique<DenyFile>();
    replacement->OpenReplacement(txtOutPath_);
  }
  if (replacement->is_open()) return replacement.get();
  Fail(kDenyOpenFailed, *replacement);
  return nullptr;
}

void DenyList::FinishReplacements(bool whole) {
  for (auto& [path, file] : replacements_) {
    if (!whole || !file->is_open()) {
      file->Close();
    } else if (!file->Commit()) {
      txtOutPath_ = path;
      Fail(kDenyWriteFailed, *file);
    }
  }
  replacements_.clear();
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
  toolkit_.FailureBox(text, kDenyCaption, BoxOwner::kDialog, txtOutPath_ + ": " + file.error());
}

bool DenyList::TakeRecord(std::string_view line, bool ipv6, Part& part) {
  const bool taken = ipv6 ? TakeIpv6Record(line, part) : TakeIpv4Record(line, part);
  if (!taken) ++(ipv6 ? part.skippedIpv6 : part.skippedIpv4);
  return taken;
}

bool DenyList::TakeIpv4Record(std::string_view line, Part& part) {
  std::string_view start;
  std::string_view value;
  if (!StartAndValueFields(line, fields_, start, value)) return false;
  Ipv4Range range;
  if (!ReadIpv4Range(start, value, range)) return false;
  if (options_.merge) {
    part.ranges4.push_back(range);
    return true;
  }
  const RangeCover cover = CoverRange(range.first, range.count());
  for (std::size_t b = 0; b < cover.size; ++b)
    AppendIpv4Block(part, cover.blocks[b].address, cover.blocks[b].prefix);
  part.sum += static_cast<std::int64_t>(range.count());
  return true;
}

bool DenyList::TakeIpv6Record(std::string_view line, Part& part) {
  std::string_view start;
  std::string_view value;
  if (!StartAndValueFields(line, fields_, start, value)) return false;
  Uint128 address = 0;
  int prefix = 0;
  if (!ParseIpv6(start, address) || !ReadPrefixLength(value, prefix) ||
      !IsIpv6Block(address, prefix))
    return false;
  if (options_.merge) {
    const Uint128 hostBits = prefix == 0 ? ~Uint128{0} : (Uint128{1} << (128 - prefix)) - 1;
    part.ranges6.push_back({address, address | hostBits});
    return true;
  }
  AppendIpv6Block(part, address, prefix);
  part.ipv6Sum.AddBlock(prefix);
  return true;
}

void DenyList::AppendIpv4Block(Part& part, std::uint32_t address, int prefix) {
  char block[kMaxIpv4Text + kPrefixRoom];
  const std::size_t length = AppendPrefix(block, FormatIpv4(address, block), prefix);
  AppendBlockLine(part.lines, options_.form, std::string_view(block, length));
}

void DenyList::AppendIpv6Block(Part& part, Uint128 address, int prefix) {
  char block[kMaxIpv6Text + kPrefixRoom];
  const std::size_t length = AppendPrefix(block, FormatIpv6(address, block), prefix);
  AppendBlockLine(part.lines, options_.form, std::string_view(block, length));
}

void DenyList::EndPart(Part& part, std::int64_t sum, const AddressCount& ipv6Sum) {
  if (options_.merge) {
    // The sums count the union, block by block.
    MergeIpv4Blocks(part.ranges4, blocks4_);
    for (const CidrBlock& block : blocks4_) {
      AppendIpv4Block(part, block.address, block.prefix);
      part.sum += std::int64_t{1} << (32 - block.prefix);
    }
    MergeIpv6Blocks(part.ranges6, blocks6_);
    for (const Cidr6Block& block : blocks6_) {
      AppendIpv6Block(part, block.address, block.prefix);
      part.ipv6Sum.AddBlock(block.prefix);
    }
    part.ranges4.clear();
    part.ranges6.clear();
  }
  if (HasIpv4(options_.family)) {
    part.lines.append("#  Sum is ");
    AppendDecimal(part.lines, sum + part.sum);
    part.lines.push_back('\n');
  }
  if (HasIpv6(options_.family)) {
    AddressCount total = ipv6Sum;
    total.Add(part.ipv6Sum);
    part.lines.append("#  IPv6 sum is ");
    total.AppendDecimal(part.lines);
    part.lines.push_back('\n');
  }
}

}  // namespace zelvan
