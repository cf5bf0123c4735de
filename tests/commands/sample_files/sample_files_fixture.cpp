/*
 * Implements the fixture's command call and folder setting, plus free helpers that build expected
 * JSON texts and real files on disk. call sends a command through handle_invoke on the test shell
 * and throws when nothing answers. set_download_folder stores the text through the same app, so
 * later calls see it. The file helpers create parent folders first and throw on failure, so a
 * broken setup stops the test instead of producing misleading answers.
 */
#include "sample_files_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "commands/download_folder.hpp"
#include "commands/handle_invoke.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::testing {

// Throws rather than returning an empty reply, so no test can go on without an answer.
shell::CommandReply SampleFilesTest::call(std::string command, std::string json_arguments) {
  auto reply =
      shell.call(&zerovo::commands::handle_invoke, std::move(command), std::move(json_arguments));
  if (!reply)
    throw std::runtime_error("the command was not handled or did not answer");
  return std::move(*reply);
}

void SampleFilesTest::set_download_folder(std::string_view folder_text) {
  // On failure, the store's own error text becomes the exception message.
  auto stored = commands::store_download_folder(*shell.app(), folder_text);
  if (!stored)
    throw std::runtime_error(stored.error());
}

// Uses the shell's own string writer, so expected texts match its escaping exactly.
std::string json_string(std::string_view text) {
  std::string out;
  shell::append_json_string(out, text);
  return out;
}

std::string path_arguments(std::string_view path) {
  return "{\"path\":" + json_string(path) + "}";
}

// A refusal answers with just its message as a JSON string.
std::string error_json(std::string_view text) {
  return json_string(text);
}

// Builds the strerror text followed by " (os error N)", with N the errno value passed in.
std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

void make_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  // trunc replaces any earlier content, so rewriting a file gives exactly the new bytes.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file)
    throw std::runtime_error("cannot write " + path.string());
}

void make_file(const fs::path& path, std::string_view text) {
  make_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void make_sparse_file(const fs::path& path, uint64_t size) {
  fs::create_directories(path.parent_path());
  // ftruncate grows the file without writing data, so a file over 500 MB costs almost no disk.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path.string());
  const int result = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  if (result != 0)
    throw std::runtime_error("cannot size " + path.string());
}

void set_modified_time(const fs::path& path, int64_t seconds, long nanoseconds) {
  // Access and modification times get the same value; nanoseconds pass through for sub-second
  // tests.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                    {static_cast<time_t>(seconds), nanoseconds}};
  // AT_SYMLINK_NOFOLLOW sets a link's own time, not its target's.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path.string());
  }
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace zerovo::testing
