// A fresh, empty folder for one test, removed with everything in it: the unit
// tests work on real files in one, and the end-to-end tests run the tool in
// one.
#ifndef CFGRENUM_TESTS_SCRATCH_FOLDER_H_
#define CFGRENUM_TESTS_SCRATCH_FOLDER_H_

#include <map>
#include <string>

namespace cfgrenum {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;

  // The bytes of the file `name`; empty when there is none.
  std::string Read(const std::string& name) const;

  // Every entry of the folder: a file's bytes, "-> target" for a link, or
  // "<folder>", "<fifo>", "<socket>" or "<device>".
  std::map<std::string, std::string> Contents() const;

 private:
  std::string path_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_SCRATCH_FOLDER_H_
