/*
 * Parses minisign public-key and signature files and checks a file's bytes against them with
 * libsodium. Both parsers accept either the file text or the whole file base64-encoded. They split
 * it into lines, check the comment prefixes, then decode each base64 line to an exact byte count
 * and slice it at fixed offsets: two algorithm bytes, the 8-byte key id at offset 2, and the key
 * or signature at offset 10. verify_signature compares the key ids first, then checks the file
 * signature, then the global signature, and stops at the first failure.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace zerovo::shell::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
  // Every 4 base64 characters decode to at most 3 bytes, and 3 more bytes give slack; e.g. 56
  // characters leave 45 bytes of room for the 42 decoded. The decoder must consume the whole text,
  // so trailing junk fails instead of being ignored. The listed blanks are skipped wherever they
  // appear.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("it is not valid base64"));
  }
  // Shrinks the buffer to the length the decoder reported.
  out.resize(length);
  return out;
}

// The file text itself, decoding it first when it came base64-encoded.
std::expected<std::string, std::string> file_text(std::string_view text) {
  // A plain file starts with its untrusted comment; any other text is taken as base64 of the whole
  // file.
  if (text.starts_with(kUntrustedPrefix))
    return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded)
    return std::unexpected(decoded.error());
  return std::string(decoded->begin(), decoded->end());
}

// The lines of the file without line ends; empty lines at the end are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Splits on '\n' and strips one trailing '\r' from each line, so CRLF files give the same lines.
  // Letting start equal size keeps a last line that has no newline. A final newline yields one
  // empty line, which the trim below drops. Empty text gives no lines.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  // Only trailing empty lines are dropped. An empty line in the middle stays and changes the line
  // count that callers check.
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

// `size` is the exact decoded length expected. A short or long line fails with both counts, e.g.
// "the signature line has 70 bytes instead of 74".
std::expected<std::vector<uint8_t>, std::string> decode_line(std::string_view line, size_t size,
                                                             std::string_view what) {
  auto bytes = base64_decode(line);
  if (!bytes)
    return std::unexpected(std::string(what) + " is not valid base64");
  if (bytes->size() != size) {
    return std::unexpected(std::string(what) + " has " + std::to_string(bytes->size()) +
                           " bytes instead of " + std::to_string(size));
  }
  return bytes;
}

// sodium_init returns 0 on first success and 1 when it has already run, and both pass. It is
// called before every verification.
bool ready() {
  return sodium_init() >= 0;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // Bytes are read from last to first, so the array's last byte becomes the leading hex pair; e.g.
  // bytes 01 00 00 00 00 00 00 00 give "0000000000000001", printed as "1".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    out += kHex[*byte >> 4];
    out += kHex[*byte & 0xF];
  }
  // As the minisign tool prints it: a number, without leading zeros.
  const size_t first = out.find_first_not_of('0');
  // When every digit is zero, nothing would remain after stripping, so "0" is returned.
  return first == std::string::npos ? "0" : out.substr(first);
}

std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
  auto file = file_text(text);
  if (!file)
    return std::unexpected("the public key is not a minisign public key: " + file.error());
  const auto lines = lines_of(*file);
  // Exactly two lines must remain after trailing empty lines are dropped. The second line's
  // content is checked only through its decoded length.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return std::unexpected(std::string(
        "the public key is not a minisign public key: expected a comment line and a key line"));
  }
  // 42 bytes = 2 for the algorithm + 8 for the key id + 32 for the Ed25519 key.
  auto bytes = decode_line(lines[1], 42, "the public key line");
  if (!bytes)
    return std::unexpected("the public key is not a minisign public key: " + bytes.error());
  // Public keys accept only "Ed"; the choice between prehashed and legacy is made per signature,
  // not per key.
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected(
        std::string("the public key is not a minisign public key: unknown key algorithm"));
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view text) {
  const std::string prefix = "the update's signature is not a minisign signature: ";
  auto file = file_text(text);
  if (!file)
    return std::unexpected(prefix + file.error());
  const auto lines = lines_of(*file);
  // Four lines are required, so an extra or a missing line inside the file is refused.
  if (lines.size() != 4) {
    return std::unexpected(prefix + "expected 4 lines, found " + std::to_string(lines.size()));
  }
  if (!lines[0].starts_with(kUntrustedPrefix))
    return std::unexpected(prefix + "the first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(prefix + "the third line is not a trusted comment");
  // 74 bytes = 2 algorithm bytes + 8 key-id bytes + 64 signature bytes. The global signature line
  // holds only its 64 bytes.
  auto signature_bytes = decode_line(lines[1], 74, "the signature line");
  if (!signature_bytes)
    return std::unexpected(prefix + signature_bytes.error());
  auto global_bytes = decode_line(lines[3], 64, "the global signature line");
  if (!global_bytes)
    return std::unexpected(prefix + global_bytes.error());

  MinisignSignature signature;
  const auto& bytes = *signature_bytes;
  // Case matters: "ED" marks a signature over the hash of the file, and "Ed" marks one over the
  // file itself.
  if (bytes[0] == 'E' && bytes[1] == 'D') {
    signature.algorithm = SignatureAlgorithm::prehashed;
  } else if (bytes[0] == 'E' && bytes[1] == 'd') {
    signature.algorithm = SignatureAlgorithm::legacy;
  } else {
    return std::unexpected(prefix + "unknown signature algorithm");
  }
  std::copy_n(bytes.begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(bytes.begin() + 10, signature.signature.size(), signature.signature.begin());
  // Keeps everything after the prefix, trailing blanks included, but not the line end that
  // lines_of removed. These bytes are what the global signature is checked against.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global_bytes->begin(), signature.global_signature.size(),
              signature.global_signature.begin());
  return signature;
}

std::expected<void, std::string> verify_signature(const MinisignPublicKey& key,
                                                  const MinisignSignature& signature,
                                                  std::span<const uint8_t> data) {
  if (!ready())
    return std::unexpected(std::string("the signature check cannot start (libsodium)"));
  // Checked before any cryptography, so a signature made with another key gets a message naming
  // both ids.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the update was signed with the key " + key_id_text(signature.key_id) +
                           ", not with the configured key " + key_id_text(key.key_id));
  }
  int checked = -1;
  if (signature.algorithm == SignatureAlgorithm::prehashed) {
    // An unkeyed generichash (null key, length 0) of crypto_generichash_BYTES_MAX bytes gives the
    // 64-byte BLAKE2b hash, and the Ed25519 signature is verified over that hash.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                          key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                          key.key.data());
  }
  if (checked != 0)
    return std::unexpected(std::string("the update's signature does not match the public key"));

  // The global signature covers the 64 signature bytes followed by the comment text. Altering the
  // trusted comment therefore fails here even after the file check passed.
  std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(
        std::string("the trusted comment of the update's signature does not match its global "
                    "signature"));
  }
  return {};
}

}  // namespace zerovo::shell::updater
