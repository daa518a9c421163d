#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cmyfile.h"
#include "denylistimpl.h"
#include "linepieces.h"
#include "partmaker.h"
#include "piecereader.h"
#include "recordowner.h"
#include "setform.h"
#include "workerpool.h"

namespace zelvan {
namespace {

// The codes that get lists of their own: letters and digits only.
bool IsListCode(std::string_view code) {
  if (code.empty()) return false;
  for (const char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The codes that own a line's record, each once, with the family of its
// record (see OwnedBy). Nearly always one: the first is kept apart from the
// others, so that a line with one costs no call into the vector.
class LineOwners {
 public:
  struct Owner {
    std::string_view code;
    bool ipv6;
  };

  // Adds an owner of the line, once for each code (an IPv4 record when the
  // code also owns the line as IPv4).
  void Add(std::string_view code, bool ipv6) {
    if (!IsListCode(code)) return;
    if (!any_) {
      first_ = {code, ipv6};
      any_ = true;
      return;
    }
    Owner* same = first_.code == code ? &first_ : nullptr;
    for (Owner& owner : others_)
      if (owner.code == code) same = &owner;
    if (same != nullptr) {
      same->ipv6 = same->ipv6 && ipv6;
    } else {
      others_.push_back({code, ipv6});
    }
  }

  // Calls take(owner) for each owner in the order added.
  template <typename Take>
  void ForEach(Take take) const {
    if (!any_) return;
    take(first_);
    for (const Owner& owner : others_)
      take(owner);
  }

  void Clear() {
    any_ = false;
    if (!others_.empty()) others_.clear();
  }

 private:
  bool any_ = false;
  Owner first_;
  std::vector<Owner> others_;
};

// Where a list code's character goes among the 62 letters and digits.
constexpr std::size_t kListCharacters = 62;
std::size_t CharacterIndex(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::size_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<std::size_t>(c - 'A') + 10;
  return static_cast<std::size_t>(c - 'a') + 36;
}

// The place of a list code of two characters in the tables of such codes,
// which are small: each worker has one, and fresh memory costs its page
// faults.
constexpr std::size_t kTwoCodes = kListCharacters * kListCharacters;
std::size_t TwoIndex(std::string_view code) {
  return CharacterIndex(code[0]) * kListCharacters + CharacterIndex(code[1]);
}

// What one piece of a file's lines gave, code by code, in the order met.
using PieceParts = std::vector<std::pair<std::string, Part>>;

// A worker's own room, kept from piece to piece.
struct PieceWorker {
  explicit PieceWorker(const PassOptions& options) : maker(options), byTwo(kTwoCodes, 0) {}

  PartMaker maker;
  SimdLevel level = BestSimdLevel();
  LineOwners owners;
  // Where a code's part is in the piece's list, plus one; 0 while not met.
  // Codes of two letters or digits, nearly all of them, by a table.
  std::vector<std::uint32_t> byTwo;
  std::unordered_map<std::string, std::size_t> others;
};

// Takes the records of every code in [begin, end), whole lines, into parts.
void TakePiece(char* begin, char* end, Family family, PieceWorker& worker, PieceParts& parts) {
  parts.clear();
  LineOwners& owners = worker.owners;
  owners.Clear();
  const auto found = [&](std::string_view code, bool ipv6) { owners.Add(code, ipv6); };
  // The line's text ends at its first CR, LF or NUL, as in a loaded slot.
  const auto line = [&](const char* start, const char* textEnd) {
    const std::string_view record(start, static_cast<std::size_t>(textEnd - start));
    owners.ForEach([&](const LineOwners::Owner& owner) {
      std::size_t at = 0;
      if (owner.code.size() == 2) {
        std::uint32_t& where = worker.byTwo[TwoIndex(owner.code)];
        if (where == 0) {
          parts.emplace_back(std::string(owner.code), Part{});
          where = static_cast<std::uint32_t>(parts.size());
        }
        at = where - 1;
      } else {
        const auto [place, added] =
            worker.others.try_emplace(std::string(owner.code), parts.size());
        if (added) parts.emplace_back(std::string(owner.code), Part{});
        at = place->second;
      }
      worker.maker.TakeRecord(record, owner.ipv6, parts[at].second);
    });
    owners.Clear();
  };
  ForEachCodeInLines(begin, end, family, found, line, worker.level);
  for (const auto& [code, part] : parts)
    if (code.size() == 2) worker.byTwo[TwoIndex(code)] = 0;
  worker.others.clear();
}

// What one code has so far: the parts that the pieces of each file gave it,
// the part being written, the sums of the parts written, and the content held
// for its deny files until the end.
struct CodeRun {
  // Where the pieces' parts for this code are, file by file in the order of
  // the file: they stay in their pieces' lists until the code's own worker
  // takes them, instead of being moved one by one on one thread.
  std::array<std::vector<Part*>, kSlotCount> pieces;
  Part part;
  // The lines of the part so far, piece by piece: they are handed on, not
  // copied, to the deny file or its new content.
  std::vector<std::string> lines;
  std::int64_t sum = 0;
  AddressCount ipv6Sum;
  bool failed = false;
  std::string path;
  std::map<std::string, std::vector<std::string>> held;
  // What failed and was done on the way, told once the workers are done, in
  // the order of the codes.
  WriteResult told;
  std::vector<std::string> folders;  // of the files replaced
  std::size_t blocks = 0;            // block lines written
  std::size_t blocks6 = 0;           // of them, IPv6 ones
  // The ranges of the set forms, by deny file, and the blocks of the sets.
  std::map<std::string, SetRanges> sets;
  SetElements elements;
  // The new files that are to replace the deny files, once all are stored.
  std::vector<std::unique_ptr<ListOutput>> replacements;
  bool replaceable = true;
  // What happened to the code's list, and what its new version lists.
  ListState state = ListState::kWritten;
  std::string why;
  std::int64_t listed4 = 0;
  AddressCount listed6;
  // A document's files and what each lists: a form of a file per family
  // tells each as a list of its own, as a Write of the code alone does.
  struct DocumentFile {
    std::string path;
    SetElements elements;
    DocumentCounts counts;
  };
  std::vector<DocumentFile> files;
};

// Codes whose new files are stored together: their stores overlap, and the
// open files stay well below the usual limit of 1024.
constexpr std::size_t kReplaceBatch = 64;

// The codes met so far, in byte order, each with its run.
class CodeTable {
 public:
  // The run of the code, new when the code is met first.
  CodeRun& Find(const std::string& code) {
    // Most lines name a code met before: a table finds codes of two
    // characters and a hash the others, without comparing names along the tree.
    CodeRun*& run = code.size() == 2 ? byTwo_[TwoIndex(code)] : others_[code];
    if (run == nullptr) run = &codes_.emplace(code, CodeRun{}).first->second;
    return *run;
  }

  std::vector<std::pair<const std::string*, CodeRun*>> All() {
    std::vector<std::pair<const std::string*, CodeRun*>> runs;
    runs.reserve(codes_.size());
    for (auto& [code, run] : codes_)
      runs.emplace_back(&code, &run);
    return runs;
  }

 private:
  std::map<std::string, CodeRun> codes_;
  std::vector<CodeRun*> byTwo_ = std::vector<CodeRun*>(kTwoCodes, nullptr);
  std::unordered_map<std::string, CodeRun*> others_;
};

// Appends the lines to the deny file at `path`, or, when `hold`, to the
// content held for it; false, with the failure kept, when that failed.
bool AppendLines(const std::string& path, bool hold, CodeRun& run, std::vector<std::string>& lines,
                 const PassOptions& options, FileCalls& files) {
  if (hold) {
    std::vector<std::string>& content = run.held[path];
    for (std::string& piece : lines)
      content.push_back(std::move(piece));
    return true;
  }
  ListOutput file(path, ListOutput::Mode::kAppend, options, nullptr, files);
  bool written = file.Open(run.told);
  if (written) {
    written = file.Write(lines, run.told);
    if (file.Finish(written, {}, run.told, nullptr) != ListState::kWritten) written = false;
  }
  if (!written) run.failed = true;
  return written;
}

// Ends the code's part (`lines` and the part's own) and appends it to the
// deny file at `path`, or, when `hold`, to the content held for that file.
void WritePart(const std::string& path, bool hold, CodeRun& run, std::vector<std::string>& lines,
               Part& part, PartMaker& maker, const PassOptions& options, FileCalls& files) {
  run.path = path;
  maker.EndPart(part, run.sum, run.ipv6Sum);
  part.MoveTextTo(lines);
  const bool written = AppendLines(path, hold, run, lines, options, files);
  // The set forms' elements come from all the parts that a file gets.
  if (written && maker.MakesSets()) run.sets[path].Append(part.ranges4, part.ranges6);
  if (written) {
    run.blocks += part.blocks;
    run.blocks6 += part.blocks6;
  }
  if (written) {
    run.sum += part.sum;
    run.ipv6Sum.Add(part.ipv6Sum);
  }
  lines.clear();
  part.Clear();
}

// Appends the content held for the code's deny file, all of it or, on a
// failure, none: then its sums count nothing.
void AppendHeld(CodeRun& run, const PassOptions& options, FileCalls& files) {
  for (auto& [path, content] : run.held) {
    if (!AppendLines(path, false, run, content, options, files)) {
      run.sum = 0;
      run.ipv6Sum = {};
    }
  }
}

// Writes the code's new deny files, each after the preamble, and has the system start
// storing them, so that the stores of many files overlap; false when any could not be.
bool WriteReplacements(CodeRun& run, LeftoverSweep& sweep, const PassOptions& options,
                       FileCalls& files) {
  for (const auto& [path, content] : run.held) {
    auto file =
        std::make_unique<ListOutput>(path, ListOutput::Mode::kReplace, options, &sweep, files);
    if (!file->Open(run.told) || !file->Write(content, run.told)) return false;
    // Now, on one of a few workers, rather than among the many stores at once.
    file->HoldAgainstOld({run.sum, run.ipv6Sum}, run.told);
    file->StartStoring();
    run.replacements.push_back(std::move(file));
  }
  return true;
}

// Puts the code's new deny files in place, each in one step, when within
// the limits; false when any of them could not be.
bool CommitReplacements(CodeRun& run) {
  const ListCounts counts{run.sum, run.ipv6Sum};
  bool replaced = true;
  for (const std::unique_ptr<ListOutput>& file : run.replacements) {
    std::string why;
    const ListState state = file->Finish(true, counts, run.told, &why, false);
    if (state == ListState::kWritten || state == ListState::kUnchanged) {
      run.folders.push_back(file->Folder());
      if (run.state == ListState::kWritten) run.state = state;
    } else {
      run.state = state;
      run.why = why;
      replaced = false;
    }
  }
  run.replacements.clear();
  return replaced;
}

}  // namespace

void DenyList::Impl::WriteAllCodes() {
  // The pieces of the files, the codes' deny files and the replacements are
  // worked on by all workers at once.
  PieceReader& reader = Reader();
  WorkerPool& pool = reader.pool();
  // Files that take new content in one step are held until the end: the
  // replacements, and, with an out folder, each code's one file for all
  // five parts, which then gets them in one append, all or none.
  const bool replace = Replaces();
  // A document is written whole, at the end.
  const bool document = FormOf(options_.form).kind == FormKind::kDocument;
  const bool hold = replace || !options_.outFolder.empty();
  std::vector<PieceWorker> workers;
  workers.reserve(reader.size());
  for (unsigned worker = 0; worker < reader.size(); ++worker)
    workers.emplace_back(options_);
  CodeTable codes;
  bool readFailed = false;
  const auto showFailures = [&](CodeRun& run) { result_.Append(std::move(run.told)); };

  // The files are opened in order, then read at once, so that the threads
  // share the work of all of them.
  std::vector<std::optional<LinePieces>> files;
  files.reserve(kSlotCount);  // `opened` points into it
  std::vector<const LinePieces*> opened;
  std::vector<std::vector<PieceParts>> slotParts(kSlotCount);
  for (int number = 1; number <= kSlotCount; ++number) {
    const std::string& path = slots_[number].path;
    files.push_back(CMyFile(path, reads_, files_).OpenInPieces(path.c_str()));
    opened.push_back(files.back() ? &*files.back() : nullptr);
    if (opened.back() != nullptr)
      slotParts[opened.size() - 1].resize(opened.back()->Count(options_.pieceSize));
  }
  const std::vector<std::string> reasons =
      reader.Read(opened, options_.pieceSize,
                  [&](std::size_t f, std::size_t i, unsigned worker, char* begin, char* end) {
                    TakePiece(begin, end, options_.family, workers[worker], slotParts[f][i]);
                  });

  // Each code learns where its parts are; a file that could not be read
  // gives every code an empty part, as a slot that cannot be loaded.
  for (int number = 1; number <= kSlotCount; ++number) {
    const auto f = static_cast<std::size_t>(number - 1);
    bool read = opened[f] != nullptr;
    if (read && !reasons[f].empty()) {
      const std::string& path = slots_[number].path;
      CMyFile(path, reads_).ReportReadFailure(path.c_str(), reasons[f]);
      read = false;
    }
    if (!read) {
      readFailed = true;
      continue;
    }
    for (PieceParts& parts : slotParts[f])
      for (auto& [code, part] : parts)
        codes.Find(code).pieces[f].push_back(&part);
  }

  // Each code's parts, file by file in the order of the slots, each ended
  // with its sum lines; a code met first in a later file has its earlier
  // parts too, with sum lines alone. The codes with the most pieces first:
  // one code can hold a third of all lines, and started last it would keep
  // the others waiting.
  const auto runs = codes.All();
  std::vector<std::pair<std::size_t, std::size_t>> byPieces;  // pieces, index
  byPieces.reserve(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::size_t count = 0;
    for (const std::vector<Part*>& pieces : runs[i].second->pieces)
      count += pieces.size();
    byPieces.emplace_back(count, i);
  }
  std::stable_sort(byPieces.begin(), byPieces.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  pool.Run(runs.size(), [&](std::size_t task, unsigned worker) {
    const auto [code, run] = runs[byPieces[task].second];
    if (const char* problem = NameProblemOf(*code)) {
      // What the list holds cannot be named after the code: nothing of it
      // is written, not even its sum lines, and its sums are 0.
      std::vector<std::string> told;
      for (int number = 1; number <= kSlotCount; ++number) {
        const std::string path = ShownPathOf(DenyPathOf(slots_[number], *code), *code);
        if (std::find(told.begin(), told.end(), path) == told.end()) {
          run->told.Add(ListFailure(FailureKind::kWrite, path, problem));
          told.push_back(path);
        }
        run->path = path;
      }
      run->state = ListState::kFailed;
      run->why = problem;
      run->failed = true;
      run->pieces = {};
      return;
    }
    PartMaker& maker = workers[worker].maker;
    std::vector<Part> taken;
    for (int number = 1; number <= kSlotCount; ++number) {
      taken.clear();
      for (Part* piece : run->pieces[static_cast<std::size_t>(number - 1)]) {
        piece->MoveTextTo(run->lines);
        taken.push_back(std::move(*piece));
      }
      run->part.Append(taken);
      WritePart(DenyPathOf(slots_[number], *code), hold, *run, run->lines, run->part, maker,
                options_, files_);
    }
    run->pieces = {};
  });
  slotParts = {};
  for (const auto& [code, run] : runs) {
    showFailures(*run);
    txtOutPath_ = run->path;
  }

  if (FormOf(options_.form).kind != FormKind::kLines) {
    // The codes with the most ranges first: one code can hold a fifth of
    // them, and started last it would keep the others waiting.
    std::vector<std::pair<std::size_t, std::size_t>> bySize;  // ranges, index
    bySize.reserve(runs.size());
    std::size_t allRanges = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::size_t ranges = 0;
      for (const auto& [path, set] : runs[i].second->sets)
        ranges += set.size();
      bySize.emplace_back(ranges, i);
      allRanges += ranges;
    }
    std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Each file ends with the one load of its sets, cut in slices for all
    // workers (`slicePool`) or made by one.
    const auto makeSets = [&](std::size_t i, WorkerPool* slicePool) {
      const std::string& code = *runs[i].first;
      CodeRun& run = *runs[i].second;
      for (auto& [path, ranges] : run.sets) {
        std::string refused;
        std::vector<ListEnd> ends;
        if (!EndOfList(path, code, ranges, slicePool, ends, &refused)) {
          // As for the code alone: its list is not written, nor its sums.
          run.path = ShownPathOf(path, code);
          run.told.Add(ListFailure(FailureKind::kWrite, run.path, refused));
          run.failed = true;
          run.state = ListState::kFailed;
          run.why = refused;
          run.held.clear();
          run.sum = 0;
          run.ipv6Sum = {};
          continue;
        }
        run.elements = {};
        if (document) {
          // The parts' files held nothing; the document's own are the list.
          run.held.erase(path);
          run.sum = 0;
          run.ipv6Sum = {};
        }
        for (ListEnd& end : ends) {
          run.elements.ipv4 += end.elements.ipv4;
          run.elements.ipv6 += end.elements.ipv6;
          if (document) {
            run.sum += end.counts.ipv4;
            run.ipv6Sum.Add(end.counts.ipv6);
            // The code's line names its first file.
            if (run.files.empty()) run.path = end.path;
            run.files.push_back({end.path, end.elements, end.counts});
          }
          AppendLines(end.path, hold, run, end.pieces, options_, files_);
        }
      }
      run.sets.clear();
    };
    // A code with more ranges than a worker's share of all is cut for all
    // workers, one such code after the other; the rest take a worker each.
    std::size_t alone = 0;
    while (alone < bySize.size() && pool.started() > 1 &&
           bySize[alone].first > allRanges / pool.started())
      makeSets(bySize[alone++].second, &pool);
    pool.Run(bySize.size() - alone,
             [&](std::size_t task, unsigned) { makeSets(bySize[alone + task].second, nullptr); });
    for (const auto& [code, run] : runs)
      showFailures(*run);
  }
  // A list not replaced denies nothing.
  const auto notReplaced = [](CodeRun& run) {
    run.replacements.clear();
    run.sum = 0;
    run.ipv6Sum = {};
  };
  // The largest lists first: one code can hold a third of all the bytes,
  // and written last it would keep the others waiting.
  std::vector<std::pair<std::size_t, CodeRun*>> byBytes;  // bytes held, run
  byBytes.reserve(runs.size());
  for (const auto& [code, run] : runs) {
    std::size_t bytes = 0;
    for (const auto& [path, content] : run->held)
      for (const std::string& piece : content)
        bytes += piece.size();
    byBytes.emplace_back(bytes, run);
  }
  std::stable_sort(byBytes.begin(), byBytes.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t first = 0; first < runs.size(); first += kReplaceBatch) {
    const std::size_t count = replace ? std::min(kReplaceBatch, runs.size() - first) : runs.size();
    pool.Run(count, [&](std::size_t i, unsigned) {
      CodeRun& run = *byBytes[first + i].second;
      run.listed4 = run.sum;
      run.listed6 = run.ipv6Sum;
      if (!replace) {
        AppendHeld(run, options_, files_);
        run.held.clear();
      } else if (readFailed || run.failed || !WriteReplacements(run, sweep_, options_, files_)) {
        // A list must never lose a registry: nothing is replaced after a failure.
        run.replaceable = false;
        notReplaced(run);
      }
    });
    if (!replace) break;
    // The new files are stored side by side, whatever the CPUs: each waits
    // for the disk, which takes many flushes at once about as fast as one.
    RunWaiting(count, kReplaceBatch, [&](std::size_t i) {
      CodeRun& run = *byBytes[first + i].second;
      if (run.replaceable && !CommitReplacements(run)) notReplaced(run);
    });
    // What was held is written or, after a failure, dropped.
    for (std::size_t i = 0; i < count; ++i)
      byBytes[first + i].second->held.clear();
  }
  // The folders of the files replaced, each stored once at the end.
  std::set<std::string> folders;
  for (const auto& [code, run] : runs) {
    showFailures(*run);
    if (!run->failed && run->replaceable) NoteLongList(run->path, run->blocks);
    folders.insert(run->folders.begin(), run->folders.end());
    result_.Add(CodeLine{*code, run->path, run->sum, HasIpv6(options_.family), run->ipv6Sum});
    ListResult list;
    list.code = *code;
    list.path = run->path;
    const bool sets = FormOf(options_.form).kind != FormKind::kLines;
    list.ipv4Blocks = sets ? run->elements.ipv4 : run->blocks - run->blocks6;
    list.ipv6Blocks = sets ? run->elements.ipv6 : run->blocks6;
    list.ipv4Addresses = run->listed4;
    list.ipv6Addresses = run->listed6;
    list.state = run->state;
    list.why = run->why;
    if (list.state == ListState::kWritten && (run->failed || (replace && !run->replaceable))) {
      list.state = ListState::kFailed;
      list.why = readFailed ? "not written: a delegation file could not be read" : "not written";
    }
    if (run->files.size() > 1) {
      for (const CodeRun::DocumentFile& file : run->files) {
        ListResult each = list;
        each.path = file.path;
        each.ipv4Blocks = file.elements.ipv4;
        each.ipv6Blocks = file.elements.ipv6;
        each.ipv4Addresses = file.counts.ipv4;
        each.ipv6Addresses = file.counts.ipv6;
        result_.lists.push_back(std::move(each));
      }
      continue;
    }
    result_.lists.push_back(std::move(list));
  }
  for (const std::string& folder : folders) {
    std::string reason;
    if (!StoreFolder(folder, reason, files_)) Fail(FailureKind::kWrite, folder, reason);
  }
}

}  // namespace zelvan
