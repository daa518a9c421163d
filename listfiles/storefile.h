#ifndef ZELVAN_STOREFILE_H
#define ZELVAN_STOREFILE_H

#include <string>
#include <string_view>

namespace zelvan {

// Replaces the file at `path` with `bytes` (mode 644) in one step, so that a
// reader finds the old file or the new one, whole: a new file made in the
// folder with a name of its own (O_EXCL, never through a link), written,
// stored on disk and renamed over `path`, the folder then stored too. Every
// step is taken through the folder opened once, so that nobody can swap it
// meanwhile. Refuses a folder that a user other than the effective one and
// root may write to, where another could plant a link or race the new file,
// and a folder (or a link to one) as `path`. False, with one line of why in
// `error` and the old file as it was, when anything fails; no new file is
// left behind, nor by a run that a signal ends on the way (see
// RemoveTemporaryFilesOnSignals).
bool StoreFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace zelvan

#endif  // ZELVAN_STOREFILE_H
