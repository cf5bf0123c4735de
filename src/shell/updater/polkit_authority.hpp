#pragma once
// Whether the system can ask for authorisation at all: pkexec needs the polkit authority
// (org.freedesktop.PolicyKit1 on the system bus) and fails with the same status 127 whether the
// authority is missing, no authentication agent runs or the user is refused. What can be learnt
// before a download is learnt here: the system bus is reachable and the authority answers (a
// ping, which starts the authority when the bus activates it on demand).

#include <chrono>
#include <expected>
#include <string>

namespace zerovo::shell::updater {

inline constexpr std::chrono::seconds kAuthorityTimeout{10};

// Errors:
//   cannot install updates: the system's message bus cannot be reached (<reason>)
//   cannot install updates: no polkit authority answers on the system bus (<reason>)
std::expected<void, std::string> check_polkit_authority(
    std::chrono::milliseconds timeout = kAuthorityTimeout);

}  // namespace zerovo::shell::updater
