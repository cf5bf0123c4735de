/*
 * Creates a uniquely named folder under the system temp directory, points HOME at its "home"
 * subfolder and unsets XDG_DATA_HOME, XDG_CONFIG_HOME and SystemDrive for the object's lifetime.
 * The destructor puts HOME back, or unsets it if it was unset before, and deletes the whole tree.
 * Two whole-file helpers read and write fixture files.
 */
#include "support/temp_home.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zerovo::testing {

TempHome::TempHome() {
  // mkdtemp rewrites the trailing XXXXXX in place, so after a successful call pattern holds the
  // path of the folder it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "zerovo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directories(home());
  // HOME is saved only when it is set, so the destructor can tell "was unset" apart from "was set"
  // and restore either state.
  if (const char* home_now = std::getenv("HOME")) {
    had_home_ = true;
    saved_home_ = home_now;
  }
  ::setenv("HOME", home().c_str(), 1);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "SystemDrive"})
    ::unsetenv(name);
}

TempHome::~TempHome() {
  if (had_home_) {
    ::setenv("HOME", saved_home_.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  // Every filesystem error is ignored because a destructor must not throw; a folder that still
  // cannot be removed stays behind.
  std::error_code ignored;
  // Folders made read-only by a test must become writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped because chmod follows them and would change a folder outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(root_, ignored);
}

// Reads in binary mode so the bytes come back unchanged.
std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Creates the missing parent folders first, then truncates any existing file.
void write_text_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace zerovo::testing
