#pragma once
// A fresh home folder and a display-less shell for the sample-file commands, with helpers that
// make real files: sparse files of a given size, files with a chosen modification time, links.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/invoke_request.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo::testing {

namespace fs = std::filesystem;

class SampleFilesTest : public ::testing::Test {
 protected:
  // The home folder comes first: the shell's settings store finds its folder through it.
  TempHome home;
  TestShell shell;

  // Calls the command through the dispatcher and returns its answer.
  shell::CommandReply call(std::string command, std::string json_arguments = "{}");
  // Stores the folder text as the download folder, as the folder picker would.
  void set_download_folder(std::string_view folder_text);
  // A folder beside the home folder: outside every folder the user owns.
  fs::path outside() const { return home.root() / "outside"; }
};

// The text as a JSON string literal.
std::string json_string(std::string_view text);
// {"path":"…"}
std::string path_arguments(std::string_view path);
// The JSON error text of a refusal.
std::string error_json(std::string_view text);
// The system's text for an errno value, as the commands word it.
std::string os_error_text(int code);

void make_file(const fs::path& path, const std::vector<uint8_t>& bytes = {});
void make_file(const fs::path& path, std::string_view text);
// A file of the given size that takes no space on disk.
void make_sparse_file(const fs::path& path, uint64_t size);
// Sets the modification time without following links.
void set_modified_time(const fs::path& path, int64_t seconds, long nanoseconds = 0);
std::vector<uint8_t> read_bytes(const fs::path& path);

}  // namespace zerovo::testing
