#pragma once
// Minisign public keys and signatures, and the check of a file against them (libsodium).
//
// A public-key file is an "untrusted comment:" line and a base64 line holding the algorithm
// "Ed", an 8-byte key id and the 32-byte Ed25519 key. A signature file has four lines: an
// untrusted comment; base64 of the algorithm ("ED": the signature covers the BLAKE2b-512 hash
// of the file; "Ed": the legacy form, it covers the file itself), the signer's key id and the
// 64-byte signature; "trusted comment: <text>"; and base64 of the 64-byte global signature over
// the file signature followed by the trusted comment's text. Both files travel base64-encoded
// as a whole (the configuration's public key, an update manifest's signature).

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zerovo::shell::updater {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

enum class SignatureAlgorithm { prehashed, legacy };

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string key_id_text(const KeyId& id);

// The text of a public-key file, or that text base64-encoded.
std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text);
// The text of a signature file, or that text base64-encoded.
std::expected<MinisignSignature, std::string> parse_signature(std::string_view text);

// Checks the key id, the signature over the file (or its prehash) and the global signature
// over the trusted comment. The error text says which check failed.
std::expected<void, std::string> verify_signature(const MinisignPublicKey& key,
                                                  const MinisignSignature& signature,
                                                  std::span<const uint8_t> data);

}  // namespace zerovo::shell::updater
