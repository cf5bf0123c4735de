// A writer process is killed again and again in the middle of its saves. Whenever it dies, the
// settings file must still be a whole JSON document holding at least the last value the writer
// had confirmed, and the keys it never touched.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "shell/store/settings_store.hpp"
#include "support/temp_home.hpp"

namespace zerovo::shell {
namespace {

using testing::read_text_file;
using testing::TempHome;
using testing::write_text_file;

[[noreturn]] void write_forever(const std::filesystem::path& folder, int confirm_fd,
                                int64_t start) {
  SettingsStoreFacility facility(
      [folder] { return std::expected<std::filesystem::path, std::string>(folder); });
  auto document = *facility.open("mirelo-settings.json");
  // A large value makes each save take long enough to be interrupted in the middle.
  const std::string padding(256 * 1024, 'x');
  for (int64_t counter = start;; ++counter) {
    document->set("counter", counter);
    document->set("padding", padding + std::to_string(counter));
    if (!document->save())
      ::_exit(3);
    if (::write(confirm_fd, &counter, sizeof counter) != sizeof counter)
      ::_exit(4);
  }
}

TEST(InterruptedSave, TheFileIsAlwaysWholeAndNothingConfirmedIsLost) {
  TempHome home;
  const std::filesystem::path folder = home.root() / "appdata";
  write_text_file(folder / "mirelo-settings.json", R"({"download_folder":"/keep/me","counter":0})");
  std::mt19937 random(12345);
  int64_t confirmed = 0;
  for (int round = 0; round < 40; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      write_forever(folder, pipe_fds[1], confirmed + 1);
    }
    ::close(pipe_fds[1]);
    // Let the writer confirm one save, then kill it at a random moment of the next ones.
    int64_t value = 0;
    ASSERT_EQ(::read(pipe_fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
    confirmed = value;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
    while (::read(pipe_fds[0], &value, sizeof value) == sizeof value)
      confirmed = value;
    ::close(pipe_fds[0]);

    const std::string text = read_text_file(folder / "mirelo-settings.json");
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << "round " << round << ": " << json_error_text(parsed.error());
    EXPECT_EQ((*parsed)["download_folder"], "/keep/me");
    EXPECT_GE((*parsed)["counter"].get<int64_t>(), confirmed) << "round " << round;
  }
  EXPECT_GT(confirmed, 0);
  // No temporary file is left to grow the folder.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().native().find(".tmp-") == std::string::npos)
      ++files;
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace zerovo::shell
