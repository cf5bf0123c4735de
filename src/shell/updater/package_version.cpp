/*
 * Reads a Debian package from memory with libarchive to get its control file, and checks its
 * Version against the release and the running program. debian_control_text finds the control
 * archive among the first ar members, then the control file inside that tar, with size and
 * entry-count limits at each step. control_field reads one field from the first paragraph of the
 * control text. check_package_version requires the package version to equal the manifest's release
 * and to be newer than the running version.
 */
#include "shell/updater/package_version.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/text.hpp"

namespace zerovo::shell::updater {
namespace {

// The control archive holds the package's scripts and lists; the control file itself is a few
// kilobytes. Larger members are refused rather than read.
constexpr la_int64_t kControlArchiveLimit = 16 * 1024 * 1024;
// Caps on the control file's size and on the number of tar entries examined before giving up.
constexpr la_int64_t kControlFileLimit = 1024 * 1024;
constexpr int kControlEntriesLimit = 256;
// The ar members read in search of the control archive, which a Debian package puts second,
// after debian-binary.
constexpr int kPackageMembersLimit = 8;
constexpr std::string_view kNotAPackageText = "the update is not a Debian package";

// Lets unique_ptr free the archive handle on every return path.
struct ArchiveFree {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string archive_error(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown error";
}

// The whole data of the current entry, at most `limit` bytes.
std::expected<std::vector<uint8_t>, std::string> read_entry(archive* handle, la_int64_t limit,
                                                            std::string_view what) {
  std::vector<uint8_t> data;
  uint8_t buffer[16384];
  for (;;) {
    // Reads in 16 KiB chunks and checks the limit before appending, so an oversized member is
    // refused without storing the excess.
    const la_ssize_t count = archive_read_data(handle, buffer, sizeof buffer);
    if (count < 0)
      return std::unexpected("the update's " + std::string(what) +
                             " cannot be read: " + archive_error(handle));
    if (count == 0)
      return data;
    // E.g. with the 1 MiB limit, 64 full chunks fill exactly 1048576 bytes, and any further
    // nonzero chunk fails.
    if (static_cast<la_int64_t>(data.size()) + count > limit)
      return std::unexpected("the update's " + std::string(what) + " is too large");
    data.insert(data.end(), buffer, buffer + count);
  }
}

bool is_control_member(std::string_view name) {
  return name == "control.tar" || name == "control.tar.gz" || name == "control.tar.xz" ||
         name == "control.tar.zst";
}

// The control archive's bytes: the ar member named control.tar[.gz|.xz|.zst].
std::expected<std::vector<uint8_t>, std::string> control_archive(std::span<const uint8_t> package) {
  ArchivePtr handle(archive_read_new());
  if (!handle)
    return std::unexpected(std::string("the update package cannot be read: no memory"));
  // Only the ar format is enabled, with no filter, since the outer package is an ar file. The
  // control member's compression is handled when it is opened as a tar.
  archive_read_support_format_ar(handle.get());
  if (archive_read_open_memory(handle.get(), package.data(), package.size()) != ARCHIVE_OK)
    return std::unexpected(std::string(kNotAPackageText));
  archive_entry* entry = nullptr;
  // At most kPackageMembersLimit headers are read. A control member placed later is treated the
  // same as no control member.
  for (int members = 0; members < kPackageMembersLimit; ++members) {
    const int status = archive_read_next_header(handle.get(), &entry);
    if (status == ARCHIVE_EOF)
      break;
    if (status != ARCHIVE_OK)
      return std::unexpected(std::string(kNotAPackageText));
    const char* name = archive_entry_pathname(entry);
    if (name != nullptr && is_control_member(name)) {
      // The declared size is checked before reading, and read_entry then checks the bytes actually
      // read against the same limit.
      if (archive_entry_size(entry) > kControlArchiveLimit)
        return std::unexpected(std::string("the update's control archive is too large"));
      return read_entry(handle.get(), kControlArchiveLimit, "control archive");
    }
  }
  return std::unexpected(std::string("the update package has no control archive"));
}

// The text of the control file (./control) inside the control archive.
std::expected<std::string, std::string> control_file(const std::vector<uint8_t>& tar) {
  ArchivePtr handle(archive_read_new());
  if (!handle)
    return std::unexpected(std::string("the update package cannot be read: no memory"));
  // The filters cover the suffixes that is_control_member accepts; a plain control.tar is read
  // without one.
  archive_read_support_filter_gzip(handle.get());
  archive_read_support_filter_xz(handle.get());
  archive_read_support_filter_zstd(handle.get());
  archive_read_support_format_tar(handle.get());
  if (archive_read_open_memory(handle.get(), tar.data(), tar.size()) != ARCHIVE_OK)
    return std::unexpected("the update's control archive cannot be read: " +
                           archive_error(handle.get()));
  archive_entry* entry = nullptr;
  for (int entries = 0; entries < kControlEntriesLimit; ++entries) {
    const int status = archive_read_next_header(handle.get(), &entry);
    if (status == ARCHIVE_EOF)
      break;
    if (status != ARCHIVE_OK)
      return std::unexpected("the update's control archive cannot be read: " +
                             archive_error(handle.get()));
    const std::string_view name =
        archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    // Both "./control" and "control" are accepted. Only a regular file counts, so a directory or
    // link with that name is skipped.
    if ((name == "./control" || name == "control") && archive_entry_filetype(entry) == AE_IFREG) {
      auto data = read_entry(handle.get(), kControlFileLimit, "control file");
      if (!data)
        return std::unexpected(data.error());
      return std::string(data->begin(), data->end());
    }
    // Any other entry that declares more than the control archive limit ends the search with an
    // error.
    if (archive_entry_size(entry) > kControlArchiveLimit)
      return std::unexpected(std::string("the update's control archive is too large"));
  }
  return std::unexpected(std::string("the update package has no control file"));
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> control_field(std::string_view control, std::string_view field) {
  // Field names compare without regard to case, since both sides are lowercased.
  const std::string wanted = platform::lowercase_ascii(field);
  std::optional<std::string> value;
  size_t pos = 0;
  // Walks only the first paragraph. Once the field is found, continuation lines are joined with
  // single spaces, and the next field line ends the search; e.g. "Depends: a,\n b" gives "a, b".
  while (pos < control.size()) {
    size_t end = control.find('\n', pos);
    if (end == std::string_view::npos)
      end = control.size();
    const std::string_view line = control.substr(pos, end - pos);
    pos = end + 1;
    if (trim_blanks(line).empty())
      break;  // the end of the first paragraph
    // A continuation line seen before the field belongs to another field and is skipped.
    if (line.front() == ' ' || line.front() == '\t') {
      if (value)  // the field goes on (a folded relation list)
        *value += " " + std::string(trim_blanks(line));
      continue;
    }
    if (value)
      break;
    // Lines without a colon are ignored. The value is trimmed of blanks and of a trailing carriage
    // return.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        platform::lowercase_ascii(line.substr(0, colon)) == wanted)
      value = std::string(trim_blanks(line.substr(colon + 1)));
  }
  return value;
}

std::expected<std::string, std::string> debian_control_text(std::span<const uint8_t> package) {
  auto tar = control_archive(package);
  if (!tar)
    return std::unexpected(tar.error());
  return control_file(*tar);
}

std::expected<std::string, std::string> debian_package_version(std::span<const uint8_t> package) {
  auto control = debian_control_text(package);
  if (!control)
    return std::unexpected(control.error());
  auto version = control_field(*control, "Version");
  // A Version field that is present but empty is treated like a missing one.
  if (!version || version->empty())
    return std::unexpected(std::string("the update package's control file names no version"));
  return std::move(*version);
}

std::expected<SemVer, std::string> semver_of_debian_version(std::string_view version) {
  std::string text(version);
  // Debian writes a pre-release after a tilde, so that it sorts before the release.
  if (const size_t tilde = text.find('~');
      tilde != std::string::npos && text.find('-') == std::string::npos) {
    text[tilde] = '-';
  }
  return parse_semver(text);
}

std::expected<void, std::string> check_package_version(std::span<const uint8_t> package,
                                                       const SemVer& release,
                                                       const SemVer& running) {
  auto version = debian_package_version(package);
  if (!version)
    return std::unexpected(version.error());
  auto parsed = semver_of_debian_version(*version);
  // A version that fails to parse gets the same message as a different version, quoting the
  // package's own text.
  if (!parsed || *parsed != release) {
    return std::unexpected("the update package is version " + *version + ", not the release's " +
                           release.to_string());
  }
  // compare_precedence must be positive, so reinstalling the running version or a downgrade is
  // refused.
  if (compare_precedence(*parsed, running) <= 0) {
    return std::unexpected("the update package's version " + *version +
                           " is not newer than the running version " + running.to_string());
  }
  return {};
}

}  // namespace zerovo::shell::updater
