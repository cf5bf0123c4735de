#pragma once
// The key that marks a command call as made by the page API. The command channel reads a call's
// body only when the call carries this run's key in its X-Zerovo-Call header. The key lives only
// in the command channel's script, which runs in a script world of its own that page scripts
// cannot reach, and that script only ever sends bodies it made itself (JSON text or bytes). That
// keeps every other body, a Blob above all, away from WebKitGTK's reading of request bodies, which
// ends the program for a body that holds a Blob whatever type it declares.

#include <optional>
#include <string>
#include <string_view>

namespace zerovo::shell {

inline constexpr const char* kCallKeyHeader = "X-Zerovo-Call";
// Where the page API's script holds the key until the shell writes this run's key into it.
inline constexpr std::string_view kCallKeyPlaceholder = "@ZEROVO_CALL_KEY@";

// A fresh key: 32 random bytes from the system, as 64 hexadecimal digits.
std::string make_call_key();

// Whether the header's value is the key, compared in time that does not depend on where they
// differ.
bool call_key_matches(std::optional<std::string_view> given, std::string_view key);

// The page API's script with the key written in place of the placeholder.
std::string with_call_key(std::string_view script, std::string_view key);

// Where the page API's scripts hold the origins that get the page API (shell/acl/page_origins.hpp)
// until the shell writes them in.
inline constexpr std::string_view kPageOriginsPlaceholder = "@ZEROVO_PAGE_ORIGINS@";

// The script with `value` written in place of every `placeholder`.
std::string with_placeholder(std::string_view script, std::string_view placeholder,
                             std::string_view value);

// The answer to a call without the key.
inline constexpr std::string_view kCallWithoutKeyText =
    "commands are called through the page API (window.__ZEROVO__.core.invoke)";

}  // namespace zerovo::shell
