/*
 * Turns the update endpoint's JSON manifest into an UpdateRelease for one target, and names the
 * target this build runs on. parse_manifest reads the JSON and requires a non-empty version text
 * that parses as a semantic version. It then takes the optional notes and pub_date, looks up the
 * target's entry under platforms, and requires non-empty url and signature texts there. Every
 * failure becomes a message starting with kPrefix, and the first failing check ends the parse, so
 * a manifest is either taken whole or refused.
 */
#include "shell/updater/manifest.hpp"

namespace zerovo::shell::updater {
namespace {

// Shared start of every error message here, so each one reads as a sentence, e.g. "the update
// manifest has no `platforms` object".
constexpr std::string_view kPrefix = "the update manifest ";

// A missing key and an explicit null both give nullopt. Only a present value that is not a string
// is an error, so an empty string is kept as a value.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                     const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null())
    return std::nullopt;
  if (!found->is_string())
    return std::unexpected(std::string(kPrefix) + "has a `" + key + "` that is not a text");
  return found->get<std::string>();
}

// Unlike optional_text, a missing key, a wrong type and an empty string all fail the same way.
// `where` is appended to the message, e.g. " for linux-x86_64", so that errors inside an entry
// name the target.
std::expected<std::string, std::string> required_text(const Json& object, const char* key,
                                                      std::string_view where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
    return std::unexpected(std::string(kPrefix) + "has no `" + key + "` text" + std::string(where));
  return found->get<std::string>();
}

}  // namespace

// Chosen at compile time from the compiler's architecture macros. An unlisted architecture gives
// "linux-unknown", which matches only a platforms key spelled exactly that way.
std::string current_target() {
#if defined(__x86_64__)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view arch = "aarch64";
#elif defined(__i386__)
  constexpr std::string_view arch = "i686";
#elif defined(__arm__)
  constexpr std::string_view arch = "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  constexpr std::string_view arch = "riscv64";
#else
  constexpr std::string_view arch = "unknown";
#endif
  return "linux-" + std::string(arch);
}

std::expected<UpdateRelease, std::string> parse_manifest(std::string_view text,
                                                         std::string_view target) {
  auto parsed = parse_json(text);
  if (!parsed)
    return std::unexpected(std::string(kPrefix) +
                           "is not JSON: " + json_error_text(parsed.error()));
  if (!parsed->is_object())
    return std::unexpected(std::string(kPrefix) + "is not a JSON object");
  const Json& manifest = *parsed;

  UpdateRelease release;
  auto version = required_text(manifest, "version", "");
  if (!version)
    return std::unexpected(version.error());
  auto semver = parse_semver(*version);
  if (!semver) {
    // The message quotes the rejected text and appends the semver parser's own reason.
    return std::unexpected(std::string(kPrefix) + "has the version \"" + *version +
                           "\", which is not a semantic version: " + semver.error());
  }
  release.version = *semver;
  auto notes = optional_text(manifest, "notes");
  if (!notes)
    return std::unexpected(notes.error());
  release.notes = *notes;
  auto date = optional_text(manifest, "pub_date");
  if (!date)
    return std::unexpected(date.error());
  release.pub_date = *date;

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object())
    return std::unexpected(std::string(kPrefix) + "has no `platforms` object");
  // Only the exact target key is looked up. The other platforms' entries are not checked, and they
  // survive only inside raw.
  const auto entry = platforms->find(std::string(target));
  if (entry == platforms->end())
    return std::unexpected(std::string(kPrefix) + "offers no update for " + std::string(target));
  if (!entry->is_object()) {
    return std::unexpected(std::string(kPrefix) + "has a `" + std::string(target) +
                           "` entry that is not an object");
  }
  const std::string where = " for " + std::string(target);
  auto url = required_text(*entry, "url", where);
  if (!url)
    return std::unexpected(url.error());
  auto signature = required_text(*entry, "signature", where);
  if (!signature)
    return std::unexpected(signature.error());
  release.target = std::string(target);
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  // The whole parsed manifest is kept, including every other platform's entry.
  release.raw = manifest;
  return release;
}

}  // namespace zerovo::shell::updater
