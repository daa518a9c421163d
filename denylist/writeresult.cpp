#include "writeresult.h"

#include <iterator>

#include "shellquote.h"

namespace zelvan {

Failure ListFailure(FailureKind kind, const std::string& path, const std::string& why) {
  return Failure{kind, ShellQuote(path) + ": " + why, {}, {}};
}

bool WriteResult::failed() const {
  for (const Event& event : events)
    if (std::holds_alternative<Failure>(event)) return true;
  for (const ListResult& list : lists)
    if (list.state == ListState::kRefused || list.state == ListState::kFailed) return true;
  return false;
}

void WriteResult::Append(WriteResult&& later) {
  events.insert(events.end(), std::make_move_iterator(later.events.begin()),
                std::make_move_iterator(later.events.end()));
  later.events.clear();
  lists.insert(lists.end(), std::make_move_iterator(later.lists.begin()),
               std::make_move_iterator(later.lists.end()));
  later.lists.clear();
}

}  // namespace zelvan
