#pragma once
// Which request bodies the command channel reads. The page API sends JSON text
// (application/json) or raw bytes (application/octet-stream) and nothing else. A body of any
// other declared type, or of none, is refused from its headers alone, before the body is
// touched: WebKitGTK's reading of a body that holds a Blob (a Blob itself, or FormData with a
// Blob or File entry) dereferences null in the UI process and ends the program, and such bodies
// come without a type (a Blob of no type) or as multipart/form-data.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zerovo::shell {

// json: the arguments as JSON text; raw: bytes given to invoke as they are; bytes_call and
// bytes_piece: the binary form of a call whose arguments hold a byte array, and one piece of a
// large body sent ahead of its call (binary_call.hpp, binary_body.hpp).
enum class IpcBodyType { json, raw, bytes_call, bytes_piece };

// The body type declared by the Content-Type header (media type compared without regard to
// case; parameters such as charset are allowed), or the error text that answers the call.
std::expected<IpcBodyType, std::string> ipc_body_type(std::optional<std::string_view> content_type);

}  // namespace zerovo::shell
