/*
 * Tests the platform file functions inside a fresh TempHome: listing a folder, replacing a file
 * through a temporary, resolving paths, making folders, and opening files without links. Every
 * call returns an expected whose error io_error_text formats as the system text with its errno
 * code, or as a fixed refusal. The FsOpenWithoutLinks suite runs each case once with each of the
 * two opening functions. names_in, open_descriptors and replace_as_a_user_of_the_folder observe
 * side effects from outside: leftover files, held descriptors, and results under another user.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"
#include "support/used_memory.hpp"

namespace zerovo::platform {
namespace {

using testing::TempHome;
using testing::write_text_file;

// The pointer points into entries and is null when the name is absent, so callers can ASSERT_NE
// before using it.
const FolderEntry* find_entry(const std::vector<FolderEntry>& entries, std::string_view name) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const FolderEntry& e) { return e.name.native() == name; });
  return it == entries.end() ? nullptr : &*it;
}

// Access and modification times are set alike. With AT_SYMLINK_NOFOLLOW a link's own times would
// change, not its target's. A failing ASSERT returns only from this helper.
void set_modified(const Path& path, time_t seconds, long nanoseconds = 0) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FsListFolder, ReportsKindLinkSizeAndWholeSeconds) {
  TempHome home;
  const Path folder = home.root() / "list";
  write_text_file(folder / "kick.wav", "12345");
  write_text_file(folder / ".hidden.wav", "");
  std::filesystem::create_directories(folder / "loops.wav");
  std::filesystem::create_symlink(folder / "kick.wav", folder / "link.wav");
  // With 999999999 nanoseconds the listing must report 1700000000, so fractions are dropped rather
  // than rounded.
  set_modified(folder / "kick.wav", 1'700'000'000, 999'999'999);
  // A time before 1970 must be listed as 0.
  set_modified(folder / ".hidden.wav", -5);

  auto entries = fs_list_folder(folder);
  ASSERT_TRUE(entries) << io_error_text(entries.error());
  // Four entries: the hidden file is included, and "." and ".." are not.
  ASSERT_EQ(entries->size(), 4u);
  const auto* kick = find_entry(*entries, "kick.wav");
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->kind, EntryKind::regular);
  EXPECT_FALSE(kick->is_link);
  EXPECT_EQ(kick->size, 5u);
  EXPECT_EQ(kick->modified_at, 1'700'000'000);
  EXPECT_EQ(find_entry(*entries, ".hidden.wav")->modified_at, 0);
  EXPECT_EQ(find_entry(*entries, "loops.wav")->kind, EntryKind::folder);
  EXPECT_TRUE(find_entry(*entries, "link.wav")->is_link);
  // The link points to a regular file, yet its kind is not regular, so kind describes the link
  // itself.
  EXPECT_NE(find_entry(*entries, "link.wav")->kind, EntryKind::regular);
}

TEST(FsListFolder, FailsWithTheSystemTextOnAFile) {
  TempHome home;
  write_text_file(home.root() / "file", "x");
  auto entries = fs_list_folder(home.root() / "file");
  ASSERT_FALSE(entries);
  // Listing a file and listing a missing path give different errno texts, ENOTDIR and ENOENT.
  EXPECT_EQ(io_error_text(entries.error()), "Not a directory (os error 20)");
  auto missing = fs_list_folder(home.root() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(io_error_text(missing.error()), "No such file or directory (os error 2)");
}

// The names in the folder, sorted.
std::vector<std::string> names_in(const Path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().native());
  // Sorting makes the comparison independent of the order the directory is read in.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FsReplaceFile, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
  TempHome home;
  const Path file = home.root() / "sample.wav";
  write_text_file(file, "old content that is longer");
  ::chmod(file.c_str(), 0640);
  const std::vector<uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(fs_replace_file(file, bytes));
  struct stat after {};
  ::stat(file.c_str(), &after);
  // Only the permission bits are compared; they must still be 0640 after the replacement.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(*fs_read_file(file), Bytes(bytes.begin(), bytes.end()));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(names_in(home.root()), (std::vector<std::string>{"home", "sample.wav"}));
}

// The descriptors this process has open.
size_t open_descriptors() {
  size_t count = 0;
  // The iterator's own descriptor is counted on every call, so only differences between two counts
  // mean anything.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Content over several write-back steps arrives whole, and the replaced file is held (not yet
// freed) until the result is dropped; a new file holds nothing.
TEST(FsReplaceFile, HoldsTheReplacedFileUntilDroppedAndWritesLargeContentWhole) {
  TempHome home;
  const Path file = home.root() / "sample.wav";
  write_text_file(file, "old content");
  struct stat old_file {};
  ::stat(file.c_str(), &old_file);
  // The size is 17 MiB + 3, and i >> 20 changes the pattern every MiB, so a chunk written at the
  // wrong offset would not compare equal.
  Bytes bytes((size_t{17} << 20) + 3);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 20));
  const size_t before = open_descriptors();
  auto written = fs_replace_file(file, bytes);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->holds_old_file());
  // The one extra descriptor is the old file, kept open by the result.
  EXPECT_EQ(open_descriptors(), before + 1);
  EXPECT_EQ(*fs_read_file(file), bytes);
  struct stat now {};
  ::stat(file.c_str(), &now);
  // A new inode shows the file was replaced by another one rather than rewritten in place.
  EXPECT_NE(now.st_ino, old_file.st_ino);
  { const ReplacedFile dropped = std::move(*written); }
  // Moving out of the result hands over the old file. Once the moved-to object is destroyed, the
  // descriptor is closed and the moved-from result holds nothing.
  EXPECT_FALSE(written->holds_old_file());
  EXPECT_EQ(open_descriptors(), before);

  auto fresh = fs_replace_file(home.root() / "new.wav", bytes);
  ASSERT_TRUE(fresh);
  // No file existed before, so there is nothing to hold and no descriptor stays open.
  EXPECT_FALSE(fresh->holds_old_file());
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(*fs_read_file(home.root() / "new.wav"), bytes);
}

TEST(FsReplaceFile, ANewFileGetsTheModeOfAnyNewFile) {
  TempHome home;
  // With umask 027 the expected mode is 0640. The old mask is restored right after the call,
  // before any assertion can leave the test.
  const mode_t before = ::umask(027);
  const bool written =
      fs_replace_file(home.root() / "new.wav", std::vector<uint8_t>{1}).has_value();
  ::umask(before);
  ASSERT_TRUE(written);
  struct stat st {};
  ::stat((home.root() / "new.wav").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 under the umask, as open(O_CREAT) gives it
}

// The error code of replacing the file, as a user who may write to its folder but not to the
// file: root writes to any file, so as root the replacing runs in a child under another user.
int replace_as_a_user_of_the_folder(const Path& file) {
  // When not root, the error's code or 0 is returned directly.
  if (::geteuid() != 0) {
    auto written = fs_replace_file(file, std::vector<uint8_t>{1});
    return written ? 0 : written.error().code;
  }
  // The child drops to uid and gid 65534 before replacing. It exits with 255 if either change
  // fails, and the error code becomes its exit status.
  constexpr uid_t kNobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(255);
    auto written = fs_replace_file(file, std::vector<uint8_t>{1});
    ::_exit(written ? 0 : written.error().code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that did not exit normally counts as 255, the same as a failed drop.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(FsReplaceFile, AReadOnlyFileIsLeftAsItIs) {
  TempHome home;
  const Path folder = home.root() / "shared";
  const Path file = folder / "kept.wav";
  write_text_file(file, "kept");
  ::chmod(home.root().c_str(), 0755);
  ::chmod(folder.c_str(), 0777);  // the folder would let a rename replace the file
  ::chmod(file.c_str(), 0444);
  // Even though the folder would allow a rename over it, the file's own mode refuses writing, so
  // the call must fail with EACCES and leave no temporary.
  EXPECT_EQ(replace_as_a_user_of_the_folder(file), EACCES);
  EXPECT_EQ(testing::read_text_file(file), "kept");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"kept.wav"});
}

// Only names of the form "." + target + ".tmp-" + six letters or digits count as this target's
// leftovers, so both six-character Ab12cd and zzzzzz go. Another target's name, five characters, a
// dot inside, or no leading dot all stay.
TEST(FsReplaceFile, LeftoverTemporariesOfTheTargetAreRemovedOthersStay) {
  TempHome home;
  const Path folder = home.root() / "samples";
  for (const char* name : {".kick.wav.tmp-Ab12cd", ".kick.wav.tmp-zzzzzz", ".snare.wav.tmp-Ab12cd",
                           ".kick.wav.tmp-Ab12c", ".kick.wav.tmp-Ab1.cd", "kick.wav.tmp-Ab12cd"}) {
    write_text_file(folder / name, "cut short");
  }
  // A temporary that a write still fills is locked by its writer.
  write_text_file(folder / ".kick.wav.tmp-busy00", "being written");
  const int busy = ::open((folder / ".kick.wav.tmp-busy00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // The exclusive lock, taken through a read-only descriptor and held until after the replacement,
  // marks this temporary as still being written, so it must survive.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(fs_replace_file(folder / "kick.wav", std::vector<uint8_t>{7}));
  ::close(busy);
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{".kick.wav.tmp-Ab1.cd", ".kick.wav.tmp-Ab12c",
                                      ".kick.wav.tmp-busy00", ".snare.wav.tmp-Ab12cd", "kick.wav",
                                      "kick.wav.tmp-Ab12cd"}));
}

TEST(FsReplaceFile, FailsOnAFolderOfThatName) {
  TempHome home;
  std::filesystem::create_directories(home.root() / "taken.wav");
  // A folder with the target's name makes the replacement fail with EISDIR.
  auto written = fs_replace_file(home.root() / "taken.wav", std::vector<uint8_t>{1});
  ASSERT_FALSE(written);
  EXPECT_EQ(io_error_text(written.error()), "Is a directory (os error 21)");
}

TEST(FsPaths, CanonicalInfoAndRegularFileFollowLinks) {
  TempHome home;
  write_text_file(home.root() / "real" / "a.wav", "abc");
  std::filesystem::create_symlink(home.root() / "real", home.root() / "alias");
  // Both the link and the ".." are resolved, giving the same path as std::filesystem::canonical of
  // the real file.
  auto canonical = fs_canonical_path(home.root() / "alias" / ".." / "alias" / "a.wav");
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, std::filesystem::canonical(home.root() / "real" / "a.wav"));
  EXPECT_TRUE(fs_is_regular_file(home.root() / "alias" / "a.wav"));
  // fs_is_regular_file follows the link, yet a link to a folder is not regular.
  EXPECT_FALSE(fs_is_regular_file(home.root() / "alias"));
  EXPECT_FALSE(fs_is_regular_file(home.root() / "missing"));
  EXPECT_EQ(fs_file_info(home.root() / "alias" / "a.wav")->size, 3u);
  EXPECT_TRUE(fs_file_info(home.root() / "alias")->is_folder);
  EXPECT_FALSE(fs_canonical_path(home.root() / "missing"));
  // An empty path is refused, just like a missing one.
  EXPECT_FALSE(fs_canonical_path(""));
}

TEST(FsMakeFolders, CreatesParentsAndAcceptsAnExistingFolder) {
  TempHome home;
  const Path deep = home.root() / "a" / "b" / "c";
  ASSERT_TRUE(fs_make_folders(deep));
  ASSERT_TRUE(fs_make_folders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  write_text_file(home.root() / "plain", "x");
  EXPECT_FALSE(fs_make_folders(home.root() / "plain" / "sub"));
}

TEST(FsPaths, EveryOperationRefusesAPathWithANulByte) {
  TempHome home;
  write_text_file(home.root() / "kick.wav", "k");
  // The NUL sits right after "kick.wav", so cutting the path there would reach the real file.
  const Path cut(home.root().native() + "/kick.wav" + std::string(1, '\0') + ".txt");
  const std::string refusal(kNulInPathText);
  EXPECT_EQ(io_error_text(fs_canonical_path(cut).error()), refusal);
  EXPECT_EQ(io_error_text(fs_file_info(cut).error()), refusal);
  EXPECT_FALSE(fs_is_regular_file(cut));
  EXPECT_EQ(io_error_text(fs_read_file(cut).error()), refusal);
  EXPECT_EQ(io_error_text(fs_list_folder(cut).error()), refusal);
  EXPECT_EQ(io_error_text(fs_replace_file(cut, std::vector<uint8_t>{1}).error()), refusal);
  EXPECT_EQ(io_error_text(fs_make_folders(cut).error()), refusal);
  // The real file still holds "k", so none of the operations acted on the path up to the NUL.
  EXPECT_EQ(testing::read_text_file(home.root() / "kick.wav"), "k");
}

// Opening for reading, by both ways of resolving a path without links.
using OpenWithoutLinks = std::expected<ReadableFile, FsError> (*)(const Path&);

// Each test gets its own TempHome. root is initialised after home because it is declared after it.
class FsOpenWithoutLinks : public ::testing::TestWithParam<OpenWithoutLinks> {
 protected:
  TempHome home;
  Path root = home.root();
};

TEST_P(FsOpenWithoutLinks, OpensRegularFilesAndReadsAtMostTheLimit) {
  write_text_file(root / "a" / "b" / "kick.wav", "0123456789");
  auto file = GetParam()(root / "a" / "b" / "kick.wav");
  ASSERT_TRUE(file) << io_error_text(file.error());
  auto info = file->info();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_regular);
  EXPECT_EQ(info->size, 10u);
  // The opened file's inode matches the one fs_link_info reports for the same path.
  EXPECT_EQ(info->inode, fs_link_info(root / "a" / "b" / "kick.wav")->inode);
  auto head = file->read_at_most(4);
  ASSERT_TRUE(head);
  EXPECT_EQ(std::string(head->begin(), head->end()), "0123");
  // The second read continues after the first four bytes and stops at the end, giving 6 bytes
  // although 100 were allowed.
  auto rest = file->read_at_most(100);
  EXPECT_EQ(std::string(rest->begin(), rest->end()), "456789");
}

TEST_P(FsOpenWithoutLinks, ALargeFileIsReadWholeIntoRoomOfItsOwnSize) {
  std::string content(9 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 7919) >> 5);
  write_text_file(root / "loop.wav", content);
  auto file = GetParam()(root / "loop.wav");
  ASSERT_TRUE(file) << io_error_text(file.error());
  // The limit is far above the file's 9 MiB + 3 bytes, so the whole file is read.
  auto bytes = file->read_at_most(500'000'001);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(*bytes == Bytes(content.begin(), content.end()));
  // Reaching the end never grew the buffer beyond the file.
  EXPECT_EQ(bytes->capacity(), content.size());
}

// i >> 16 changes the pattern every 64 KiB, so a block placed at the wrong offset would not
// compare equal.
std::string numbered_content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(((i * 7919) >> 5) ^ (i >> 16));
  return content;
}

TEST_P(FsOpenWithoutLinks, AFileOfAnySizeIsReadAsExactlyItsBytesInUsedMemory) {
  // Around the size of one read step (4 MiB) and of the small reads past a file's size
  // (64 KiB); the whole file, exactly up to the limit, and cut short by it.
  constexpr size_t kStep = size_t{4} << 20;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65'535}, size_t{65'537}, kStep - 1, kStep,
                            kStep + 1, 2 * kStep + 1}) {
    const std::string content = numbered_content(size);
    write_text_file(root / "kick.wav", content);
    // The limits are far above the file, exactly its size, and half of it plus one. For size 0
    // that last limit is 1, and the read still gives 0 bytes.
    for (const size_t limit : {size_t{500'000'001}, size, size / 2 + 1}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, limit " + std::to_string(limit));
      auto file = GetParam()(root / "kick.wav");
      ASSERT_TRUE(file) << io_error_text(file.error());
      testing::leave_used_memory(size);
      auto bytes = file->read_at_most(limit);
      ASSERT_TRUE(bytes) << io_error_text(bytes.error());
      // For example, size kStep + 1 = 4194305 with limit 2097153 gives 2097153 bytes.
      const size_t expected = std::min(size, limit);
      ASSERT_EQ(bytes->size(), expected);
      EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(),
                             reinterpret_cast<const uint8_t*>(content.data())));
    }
  }
}

TEST_P(FsOpenWithoutLinks, AFileThatGrewAfterOpeningIsReadOnToTheLimit) {
  write_text_file(root / "kick.wav", "0123456789");
  auto file = GetParam()(root / "kick.wav");
  ASSERT_TRUE(file) << io_error_text(file.error());
  // The content grows to 200000 bytes after the file has been opened.
  write_text_file(root / "kick.wav", std::string(200'000, 'x'));
  auto bytes = file->read_at_most(150'001);
  ASSERT_TRUE(bytes);
  // The read goes past the 10 bytes present at opening and stops at the limit of 150001.
  EXPECT_EQ(*bytes, Bytes(150'001, 'x'));
}

TEST_P(FsOpenWithoutLinks, ALinkAnywhereOnThePathIsRefused) {
  write_text_file(root / "secret" / "id.wav", "secret");
  std::filesystem::create_directories(root / "music");
  std::filesystem::create_symlink(root / "secret" / "id.wav", root / "music" / "kick.wav");
  std::filesystem::create_symlink(root / "secret", root / "music" / "keys");
  // One path's last part is a link, and the other passes through a link to a folder. Either must
  // fail with ELOOP or ENOTDIR.
  for (const Path& path : {root / "music" / "kick.wav", root / "music" / "keys" / "id.wav"}) {
    auto file = GetParam()(path);
    ASSERT_FALSE(file) << path;
    EXPECT_TRUE(file.error().code == ELOOP || file.error().code == ENOTDIR)
        << path << ": " << io_error_text(file.error());
  }
  // A plain missing file gives ENOENT, unlike the link cases.
  EXPECT_EQ(GetParam()(root / "missing.wav").error().code, ENOENT);
}

TEST_P(FsOpenWithoutLinks, AFifoOrADeviceOpensAtOnceAndShowsWhatItIs) {
  ASSERT_EQ(::mkfifo((root / "pipe.wav").c_str(), 0600), 0);
  auto fifo = GetParam()(root / "pipe.wav");  // would wait for a writer if it blocked
  ASSERT_TRUE(fifo) << io_error_text(fifo.error());
  EXPECT_FALSE(fifo->info()->is_regular);

  // A device opens as well and is reported as not regular.
  auto zero = GetParam()("/dev/zero");
  ASSERT_TRUE(zero) << io_error_text(zero.error());
  EXPECT_FALSE(zero->info()->is_regular);
  // An endless source still gives no more than asked for.
  EXPECT_EQ(zero->read_at_most(100'000)->size(), 100'000u);
}

// Every TEST_P in the suite runs once with each of the two functions.
INSTANTIATE_TEST_SUITE_P(Ways, FsOpenWithoutLinks,
                         ::testing::Values(&fs_open_without_links,
                                           &fs_open_without_links_stepwise));

TEST(FsReadFile, ReadsOnlyRegularFilesAndNeverWaits) {
  TempHome home;
  write_text_file(home.root() / "s.json", "{}");
  std::filesystem::create_symlink(home.root() / "s.json", home.root() / "link.json");
  // fs_read_file follows links, unlike the opening functions above.
  EXPECT_EQ(fs_read_file(home.root() / "link.json")->size(), 2u);  // links are followed here

  ASSERT_EQ(::mkfifo((home.root() / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", home.root() / "zero.json");
  std::filesystem::create_directories(home.root() / "folder.json");
  // A FIFO and a link to a device are refused without any read. A folder gives EISDIR instead.
  EXPECT_EQ(io_error_text(fs_read_file(home.root() / "fifo.json").error()), "not a regular file");
  EXPECT_EQ(io_error_text(fs_read_file(home.root() / "zero.json").error()), "not a regular file");
  EXPECT_EQ(io_error_text(fs_read_file(home.root() / "folder.json").error()),
            "Is a directory (os error 21)");
}

TEST(FsReplaceFile, NeverFollowsALinkOrWritesIntoAFifo) {
  TempHome home;
  const Path folder = home.root() / "downloads";
  write_text_file(home.root() / "outside.txt", "keep");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(home.root() / "outside.txt", folder / "kick.wav");
  std::filesystem::create_symlink(home.root() / "new.txt", folder / "dangling.wav");
  const std::vector<uint8_t> bytes{1, 2, 3};

  // A link at the target is refused with ELOOP, and the file outside the folder keeps its content.
  auto written = fs_replace_file(folder / "kick.wav", bytes);
  ASSERT_FALSE(written);
  EXPECT_EQ(io_error_text(written.error()), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(testing::read_text_file(home.root() / "outside.txt"), "keep");
  EXPECT_FALSE(fs_replace_file(folder / "dangling.wav", bytes));
  // A dangling link must not make the replace create the file it points to.
  EXPECT_FALSE(std::filesystem::exists(home.root() / "new.txt"));

  // A FIFO nobody reads, and one that somebody reads: neither blocks nor gets a byte.
  ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
  written = fs_replace_file(folder / "pipe.wav", bytes);
  ASSERT_FALSE(written);
  // With no reader, the FIFO gives ENXIO instead of blocking.
  EXPECT_EQ(io_error_text(written.error()), "No such device or address (os error 6)");
  // O_NONBLOCK lets the test open the reading end without waiting for a writer.
  const int reader = ::open((folder / "pipe.wav").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  written = fs_replace_file(folder / "pipe.wav", bytes);
  ASSERT_FALSE(written);
  // With a reader present, the FIFO is still refused with the same ENXIO text.
  EXPECT_EQ(io_error_text(written.error()), "No such device or address (os error 6)");
  char got = 0;
  EXPECT_LE(::read(reader, &got, 1), 0);  // nothing arrived
  ::close(reader);
}

TEST(WholeSeconds, DropsFractionsAndClampsTimesBefore1970) {
  // Nanoseconds are dropped: 10.999999999 gives 10.
  EXPECT_EQ(whole_seconds_since_epoch(10, 999'999'999), 10);
  EXPECT_EQ(whole_seconds_since_epoch(0, 0), 0);
  // Times before 1970 clamp to 0, including a negative second count with a positive fraction.
  EXPECT_EQ(whole_seconds_since_epoch(-1, 500'000'000), 0);
}

}  // namespace
}  // namespace zerovo::platform
