#include "commands/read_local_file_for_upload.hpp"

#include <array>
#include <cstring>

#include "commands/command_entry_points.hpp"
#include "commands/file_rules.hpp"
#include "commands/upload_path_guard.hpp"
#include "commands/write_download_file.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/reply.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::commands {
namespace {

constexpr uint64_t kBytesPerMegabyte = 1'048'576;

// Each byte value as decimal digits followed by a comma, ready to copy.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  std::array<uint8_t, 256> length{};
};

constexpr ByteTexts make_byte_texts() {
  ByteTexts table;
  for (int value = 0; value < 256; ++value) {
    auto& out = table.text[value];
    uint8_t n = 0;
    if (value >= 100)
      out[n++] = static_cast<char>('0' + value / 100);
    if (value >= 10)
      out[n++] = static_cast<char>('0' + value / 10 % 10);
    out[n++] = static_cast<char>('0' + value % 10);
    out[n++] = ',';
    table.length[value] = n;
  }
  return table;
}

constexpr ByteTexts kByteTexts = make_byte_texts();

// The digits of every byte, comma-separated, with no comma after the last one.
size_t byte_array_length(const platform::Bytes& bytes) {
  size_t length = 0;
  for (const uint8_t b : bytes)
    length += kByteTexts.length[b];
  return bytes.empty() ? 0 : length - 1;
}

// Writes the digits straight into the text's own storage, which is never zero-filled first:
// for a file at the size limit that saves touching about 2 GB twice.
void append_byte_array(std::string& out, const platform::Bytes& bytes, size_t length) {
  out.push_back('[');
  const size_t start = out.size();
  // Three spare bytes let every value be copied as a whole four-byte cell.
  out.resize_and_overwrite(start + length + 3, [&](char* data, size_t) {
    char* cursor = data + start;
    for (const uint8_t b : bytes) {
      std::memcpy(cursor, kByteTexts.text[b].data(), 4);
      cursor += kByteTexts.length[b];
    }
    return start + length;
  });
  out.push_back(']');
}

}  // namespace

std::string format_upload_size_error() {
  return "File too large — maximum " + std::to_string(kMaxFileBytes / kBytesPerMegabyte) +
         " MB per file.";
}

std::string upload_name_or_default(std::optional<std::string> name) {
  return name ? std::move(*name) : std::string(kUploadFallbackName);
}

std::expected<void, std::string> validate_upload_type(std::string_view name) {
  if (!has_allowed_suffix(name))
    return std::unexpected(std::string(kUploadTypeNotAllowedText));
  return {};
}

namespace {

void append_mime_type(std::string& out, const std::optional<std::string>& mime_type) {
  out += ",\"mime_type\":";
  if (mime_type) {
    shell::append_json_string(out, *mime_type);
  } else {
    out += "null";
  }
  out += '}';
}

}  // namespace

std::string encode_local_file_payload_without_bytes(const LocalFilePayload& payload) {
  std::string out = "{\"filename\":";
  shell::append_json_string(out, payload.filename);
  out += ",\"bytes\":null";
  append_mime_type(out, payload.mime_type);
  return out;
}

std::string encode_local_file_payload(const LocalFilePayload& payload) {
  const size_t array_length = byte_array_length(payload.bytes);
  std::string out;
  // Escaping makes a text at most six times longer; the keys and brackets take the rest.
  const size_t texts =
      payload.filename.size() + (payload.mime_type ? payload.mime_type->size() : 0);
  out.reserve(array_length + 3 + texts * 6 + 64);
  out += "{\"filename\":";
  shell::append_json_string(out, payload.filename);
  out += ",\"bytes\":";
  append_byte_array(out, payload.bytes, array_length);
  append_mime_type(out, payload.mime_type);
  return out;
}

std::expected<LocalFilePayload, std::string> read_local_file_for_upload(shell::App& app,
                                                                        std::string_view path) {
  auto canonical = canonical_page_path(path);
  if (!canonical)
    return std::unexpected(canonical.error());

  if (auto allowed = check_upload_path(*canonical, named_page_path(path), app); !allowed) {
    return std::unexpected(allowed.error());
  }
  // The path that was checked must name a regular file of its own, not a link.
  auto checked = platform::fs_link_info(*canonical);
  if (!checked || !checked->is_regular)
    return std::unexpected(std::string(kNotAFileText));

  // The file is opened once, with no link followed anywhere on its path and without waiting
  // for a FIFO or a device; every later step looks at that open file, so nothing swapped in at
  // the path meanwhile is ever read. An open that fails is reported where the read would be.
  auto file = platform::fs_open_without_links(*canonical);
  platform::FileInfo info = *checked;
  if (file) {
    auto opened = file->info();
    if (!opened)
      return std::unexpected(platform::io_error_text(opened.error()));
    if (!opened->is_regular || opened->device != checked->device ||
        opened->inode != checked->inode) {
      return std::unexpected(std::string(kNotAFileText));
    }
    info = *opened;
  }
  // A file above the limit is never read into memory.
  if (info.size > kMaxFileBytes)
    return std::unexpected(format_upload_size_error());

  std::optional<std::string> name;
  if (auto final_name = platform::path_file_name(*canonical)) {
    if (auto text = platform::path_to_valid_text(*final_name))
      name = sanitize_file_name(*text);
  }
  std::string filename = upload_name_or_default(std::move(name));
  if (auto typed = validate_upload_type(filename); !typed)
    return std::unexpected(typed.error());

  if (!file)
    return std::unexpected(platform::io_error_text(file.error()));
  // One byte beyond the limit is enough to tell a file that grew past it.
  auto bytes = file->read_at_most(kMaxFileBytes + 1);
  if (!bytes)
    return std::unexpected(platform::io_error_text(bytes.error()));
  if (auto valid = validate_download_file(filename, bytes->size()); !valid) {
    return std::unexpected(valid.error());
  }
  std::string mime_type = mime_type_for_name(filename);
  return LocalFilePayload{std::move(filename), std::move(*bytes), std::move(mime_type)};
}

void read_local_file_for_upload_invoke(shell::InvokeRequest& request) {
  auto path = shell::argument_text(request, "path");
  if (!path)
    return shell::command_reply(request, std::unexpected(path.error()));
  auto payload = read_local_file_for_upload(*request.app(), *path);
  if (!payload)
    return shell::command_reply(request, std::unexpected(payload.error()));
  if (request.takes_binary_answers()) {
    // The bytes travel beside the text, as they are; the page puts them in place of the null.
    std::string text = encode_local_file_payload_without_bytes(*payload);
    return request.reply(shell::CommandReply{
        .ok = true, .json_text = std::move(text), .bytes = std::move(payload->bytes)});
  }
  std::string text = encode_local_file_payload(*payload);
  // The bytes are no longer needed once written as text.
  platform::Bytes().swap(payload->bytes);
  shell::command_reply(request, shell::JsonText{std::move(text)});
}

}  // namespace zerovo::commands
