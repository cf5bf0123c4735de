/*
 * Maps a request's Content-Type header to the body kind the command channel reads, by reducing the
 * header to its bare lowercase media type and matching it exactly against four accepted types; a
 * missing, empty or unmatched type yields the error text that answers the call.
 */
#include "shell/channel/ipc_body_type.hpp"

#include "platform/text.hpp"
#include "shell/channel/binary_call.hpp"

namespace zerovo::shell {
namespace {

// Keeps the text before the first ";", trims spaces and tabs at both ends and lowercases ASCII: "
// Application/JSON ; charset=utf-8" gives "application/json".
std::string media_type(std::string_view content_type) {
  const size_t semicolon = content_type.find(';');
  std::string_view type = content_type.substr(0, semicolon);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
    type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.remove_suffix(1);
  return platform::lowercase_ascii(type);
}

}  // namespace

std::expected<IpcBodyType, std::string> ipc_body_type(
    std::optional<std::string_view> content_type) {
  constexpr std::string_view kTaken =
      "a command takes a body of type application/json or application/octet-stream";
  if (!content_type || content_type->empty())
    return std::unexpected(std::string(kTaken) + "; this request declares no type");
  const std::string type = media_type(*content_type);
  if (type == "application/json")
    return IpcBodyType::json;
  if (type == "application/octet-stream")
    return IpcBodyType::raw;
  if (type == kBytesCallType)
    return IpcBodyType::bytes_call;
  if (type == kBytesPieceType)
    return IpcBodyType::bytes_piece;
  return std::unexpected(std::string(kTaken) + ", not " + type);
}

}  // namespace zerovo::shell
