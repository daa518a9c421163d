#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cmyfile.h"
#include "denylistimpl.h"
#include "linepieces.h"
#include "piecereader.h"
#include "recordowner.h"
#include "setform.h"

namespace zelvan {

void DenyList::Impl::WriteNamed(const std::string& name, const std::vector<std::string>& codes) {
  if (RefusesListName(name)) return;
  try {
    WriteNamedList(name, codes);
  } catch (const std::bad_alloc&) {
    pending_ = Part{};
    FailForMemory();
  }
}

void DenyList::Impl::WriteNamedList(const std::string& name,
                                    const std::vector<std::string>& codes) {
  // One part over the five files: its records, in the files' order.
  pending_.Clear();
  bool complete = true;
  PieceReader& reader = Reader();
  std::vector<PartMaker> makers(reader.size(), PartMaker(options_));
  for (int number = 1; number <= kSlotCount; ++number) {
    const SourceSlot& slot = slots_[number];
    CMyFile source(slot.path, reads_, files_);
    std::optional<LinePieces> file = source.OpenInPieces(slot.path.c_str());
    if (!file) {
      complete = false;
      continue;
    }
    std::vector<Part> parts(file->Count(options_.pieceSize));
    const auto take = [&](std::size_t, std::size_t i, unsigned worker, char* begin, char* end) {
      for (char* line = begin; line < end;) {
        // A line is a record of the list when one of the codes owns it.
        const char* textEnd = nullptr;
        const Owned owned = OwnedWhere(
            line, end + 1, options_.family,
            [&](std::string_view code) {
              return std::find(codes.begin(), codes.end(), code) != codes.end();
            },
            textEnd);
        char* text = line + (textEnd - line);
        if (owned != Owned::kNot)
          makers[worker].TakeRecord(std::string_view(line, static_cast<std::size_t>(text - line)),
                                    owned == Owned::kIpv6, parts[i]);
        char* lf = *text == '\n' ? text : static_cast<char*>(std::memchr(text, '\n', end - text));
        line = lf == nullptr ? end : lf + 1;
      }
    };
    const std::string reason = reader.Read({&*file}, options_.pieceSize, take).front();
    if (!reason.empty()) {
      source.ReportReadFailure(slot.path.c_str(), reason);
      complete = false;
      continue;
    }
    pending_.Append(parts);
  }

  txtOutPath_ = DenyPathOf(slots_[1], name);
  const std::string shown = ShownPathOf(txtOutPath_, name);
  result_.Add(OutPath{shown});
  nSum_ = 0;
  ipv6Sum_ = {};
  SetRanges sets;
  maker_.EndPart(pending_, 0, {});
  const std::int64_t sum = pending_.sum;
  const AddressCount ipv6Sum = pending_.ipv6Sum;
  // The part's lines, piece by piece, as they are: handed on, not copied.
  std::vector<std::string> content;
  pending_.MoveTextTo(content);
  sets.Append(pending_.ranges4, pending_.ranges6);
  // The list's files: its own; or a document's, one or a family's each.
  const FormKind kind = FormOf(options_.form).kind;
  std::vector<ListEnd> files;
  if (kind == FormKind::kLines) {
    files.push_back({txtOutPath_, std::move(content), {}, {}});
  } else {
    std::string refused;
    if (!EndOfList(txtOutPath_, name, sets, &Reader().pool(), files, &refused)) {
      // The list is not written; an old one stays as it was.
      Fail(FailureKind::kWrite, shown, refused);
      pending_.Clear();
      ListResult list;
      list.code = name;
      list.path = shown;
      list.state = ListState::kFailed;
      list.why = refused;
      result_.lists.push_back(std::move(list));
      return;
    }
    // The set forms' sum lines come first, then the sets.
    if (kind == FormKind::kSets) {
      std::vector<std::string>& pieces = files.front().pieces;
      pieces.insert(pieces.begin(), std::make_move_iterator(content.begin()),
                    std::make_move_iterator(content.end()));
    }
  }

  // A list must never lose a registry: replaced, nothing is replaced after
  // a failure, as for a code.
  const bool replace = Replaces();
  bool written = true;
  for (ListEnd& each : files) {
    ListResult list;
    list.code = name;
    list.path = each.path;
    if (kind == FormKind::kLines) {
      list.ipv4Blocks = pending_.blocks - pending_.blocks6;
      list.ipv6Blocks = pending_.blocks6;
    } else {
      list.ipv4Blocks = each.elements.ipv4;
      list.ipv6Blocks = each.elements.ipv6;
    }
    list.ipv4Addresses = kind == FormKind::kDocument ? each.counts.ipv4 : sum;
    list.ipv6Addresses = kind == FormKind::kDocument ? each.counts.ipv6 : ipv6Sum;
    ListOutput file(each.path, replace ? ListOutput::Mode::kReplace : ListOutput::Mode::kAppend,
                    options_, &sweep_, files_);
    if (replace && !complete) {
      list.state = ListState::kFailed;
      list.why = "not written: a delegation file could not be read";
    } else if (!file.Open(result_)) {
      list.state = ListState::kFailed;
      list.why = "cannot be opened";
    } else {
      const ListCounts counts{list.ipv4Addresses, list.ipv6Addresses};
      if (file.Write(each.pieces, result_)) {
        list.state = file.Finish(true, counts, result_, &list.why);
      } else {
        file.Finish(false, counts, result_, nullptr);
        list.state = ListState::kFailed;
        list.why = "cannot be written";
      }
    }
    written = written && (list.state == ListState::kWritten || list.state == ListState::kUnchanged);
    result_.lists.push_back(std::move(list));
  }
  if (written) {
    nSum_ = sum;
    ipv6Sum_ = ipv6Sum;
    result_.Add(FactsOf(name, shown));
  }
  pending_.Clear();
}

}  // namespace zelvan
