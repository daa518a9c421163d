#include "writeresult.h"

#include <iterator>

namespace zelvan {

bool WriteResult::failed() const {
  for (const Event& event : events)
    if (std::holds_alternative<Failure>(event)) return true;
  return false;
}

void WriteResult::Append(WriteResult&& later) {
  events.insert(events.end(), std::make_move_iterator(later.events.begin()),
                std::make_move_iterator(later.events.end()));
  later.events.clear();
}

}  // namespace zelvan
