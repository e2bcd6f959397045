#pragma once

#include <filesystem>
#include <string>

// A new, empty folder in the system's temporary folder, whose name starts
// with `prefix`; it is removed, with all it holds, when the object is
// destroyed. Raises std::runtime_error when it cannot be made. For files a
// test needs and the password scan does not (see TestArtifacts.h for those
// it does).
class TemporaryFolder {
public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};
