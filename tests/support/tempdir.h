#ifndef ZELVAN_TESTS_TEMPDIR_H
#define ZELVAN_TESTS_TEMPDIR_H

#include <string>
#include <vector>

namespace zelvan::testing {

// A fresh folder below the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The whole content, or an empty text when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names of the entries of a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder);
// The lines of a text, without their line feeds.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_TEMPDIR_H
