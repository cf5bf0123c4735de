// The minisign verifier against keys and signatures made by Debian's minisign tool at test time.

#include "shell/updater/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "updater_fixture.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using namespace shell::updater;
using testing::base64;

// A final newline adds no empty last line, while text after the last newline still becomes one; a
// '\r' before a newline stays in its line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

// Ends every line with "\n", so joining the lines of a file that ends in a newline gives the same
// text back.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines)
    out += line + "\n";
  return out;
}

// The buffer is as long as the base64 text, never shorter than its decoded bytes, and is cut to
// the length the decoder reports; no characters are set to be ignored, so whitespace inside the
// text is not skipped.
std::string decode(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

// Rewrites one base64 line of a minisign file through `change` on its bytes.
std::string with_line_bytes(const std::string& file, size_t line,
                            const std::function<void(std::string&)>& change) {
  // lines.at throws if the file has fewer lines than asked; the changed bytes are encoded again,
  // so the change reaches the decoded content rather than the base64 text.
  auto lines = split_lines(file);
  std::string bytes = decode(lines.at(line));
  change(bytes);
  lines.at(line) = base64(bytes);
  return join_lines(lines);
}

// Members are built in declaration order, and keys writes its files into folder, so folder must be
// declared before it; other_folder is there for a second key pair that a test makes.
class Minisign : public ::testing::Test {
 protected:
  // Writing the package bytes here lets every test sign data_file at once.
  void SetUp() override {
    data_file = folder.path() / "mirelo-zerovo-0.2.0.deb";
    testing::write_file(data_file, data);
  }
  std::vector<uint8_t> bytes(std::string_view text) const {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // Follows the path a release takes: the public key in its base64 form, the signature
  // base64-encoded, then verification of the content; key errors get a "key: " prefix to be told
  // apart from signature errors.
  std::expected<void, std::string> check(const testing::MinisignKeys& signer,
                                         const std::string& signature,
                                         std::string_view content) const {
    auto key = parse_public_key(signer.public_key_base64());
    if (!key)
      return std::unexpected("key: " + key.error());
    auto parsed = parse_signature(base64(signature));
    if (!parsed)
      return std::unexpected(parsed.error());
    return verify_signature(*key, *parsed, bytes(content));
  }

  testing::TempFolder folder;
  testing::TempFolder other_folder;
  testing::MinisignKeys keys{folder.path()};
  fs::path data_file;
  std::string data = testing::debian_package_bytes("the new release of the app\n");
};

TEST_F(Minisign, PublicKeysParseFromTheFileTextAndFromItsBase64) {
  const std::string file = keys.public_key_file();
  auto from_text = parse_public_key(file);
  auto from_base64 = parse_public_key(base64(file));
  ASSERT_TRUE(from_text.has_value()) << from_text.error();
  ASSERT_TRUE(from_base64.has_value()) << from_base64.error();
  // Both forms must decode to the same key bytes.
  EXPECT_EQ(from_text->key, from_base64->key);
  // The comment line names the key id as the tool prints it.
  EXPECT_NE(file.find("minisign public key " + key_id_text(from_text->key_id)), std::string::npos)
      << file;
  // A key file of this tool is 152 characters in base64, the configuration's form.
  EXPECT_EQ(base64(file).size(), 152u);
}

TEST(MinisignKeyId, IsWrittenAsTheToolPrintsIt) {
  // The id's bytes are stored least significant first.
  EXPECT_EQ(key_id_text({0xF0, 0xE9, 0x9B, 0x5F, 0x19, 0x64, 0x7D, 0xE0}), "E07D64195F9BE9F0");
  // A leading zero digit is dropped, so 0x0123456789ABCDEF prints with fifteen digits.
  EXPECT_EQ(key_id_text({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}), "123456789ABCDEF");
  // Trailing zero bytes are the high bytes, so only C227 is left; no bytes at all print as "0".
  EXPECT_EQ(key_id_text({0x27, 0xC2, 0, 0, 0, 0, 0, 0}), "C227");
  EXPECT_EQ(key_id_text({}), "0");
}

TEST_F(Minisign, TheDevelopmentKeyOfTheConfigurationParses) {
  // ZEROVO_TEST_PUBKEY_FILE names a key file given by the build, not one made at test time.
  auto key = parse_public_key(testing::read_file(ZEROVO_TEST_PUBKEY_FILE));
  ASSERT_TRUE(key.has_value()) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "E07D64195F9BE9F0");
}

TEST_F(Minisign, MalformedPublicKeysAreRefused) {
  const auto lines = split_lines(keys.public_key_file());
  // Each case must fail with the same opening text: empty input, text neither key file nor base64,
  // a comment with no key line, a key line cut to 20 characters, key bytes whose algorithm is set
  // to "ED", and an extra third line.
  const std::string cases[] = {
      "",
      "not base64 at all!",
      base64("untrusted comment: only a comment\n"),
      lines[0] + "\n" + lines[1].substr(0, 20) + "\n",  // key line cut short
      with_line_bytes(keys.public_key_file(), 1, [](std::string& b) { b[1] = 'D'; }),  // "ED"
      keys.public_key_file() + "one line too many\n",
  };
  for (const std::string& text : cases) {
    auto key = parse_public_key(text);
    EXPECT_FALSE(key.has_value()) << text;
    if (!key) {
      EXPECT_TRUE(key.error().starts_with("the public key is not a minisign public key"))
          << key.error();
    }
  }
}

TEST_F(Minisign, SignaturesOfTheToolVerifyInBothAlgorithms) {
  // Runs once with the prehashed algorithm and once with the legacy one, which the tool makes when
  // passed -l.
  for (bool legacy : {false, true}) {
    const std::string signature =
        keys.sign(data_file, "timestamp:1700000000\tfile:app.deb", legacy);
    auto parsed = parse_signature(base64(signature));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->algorithm,
              legacy ? SignatureAlgorithm::legacy : SignatureAlgorithm::prehashed);
    // The tab inside the trusted comment survives parsing unchanged.
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1700000000\tfile:app.deb");
    auto checked = check(keys, signature, data);
    EXPECT_TRUE(checked.has_value()) << (legacy ? "legacy: " : "prehashed: ") << checked.error();
    // The signature file's own text (not base64) is read too, with CRLF line ends.
    std::string crlf;
    // split_lines dropped the newlines, so each line gets a CRLF end to build the text form.
    for (const auto& line : split_lines(signature))
      crlf += line + "\r\n";
    auto from_text = parse_signature(crlf);
    ASSERT_TRUE(from_text.has_value()) << from_text.error();
    EXPECT_TRUE(verify_signature(*parse_public_key(keys.public_key_file()), *from_text, bytes(data))
                    .has_value());
  }
}

TEST_F(Minisign, EveryTamperingIsRefusedWithItsReason) {
  const std::string signature = keys.sign(data_file, "trusted release 0.2.0");
  testing::MinisignKeys other_keys(other_folder.path());
  std::string tampered_data = data;
  tampered_data.back() ^= 0x01;
  auto lines = split_lines(signature);
  std::vector<std::string> changed_comment = lines;
  changed_comment[2] = "trusted comment: trusted release 9.9.9";
  // The signer's key id is decoded bytes 2 to 9 of the key line, after the two algorithm bytes.
  const std::string signer_id = decode(split_lines(keys.public_key_file())[1]).substr(2, 8);
  // The other key's bytes under the signer's key id: only the Ed25519 check can tell.
  const std::string impostor_key = with_line_bytes(
      other_keys.public_key_file(), 1, [&](std::string& b) { b.replace(2, 8, signer_id); });

  struct Case {
    const char* name;
    std::string key;  // base64 of the public-key file
    std::string signature;
    std::string content;
    std::string reason;  // the start of the error text
  };
  const Case cases[] = {
      {"tampered file", keys.public_key_base64(), signature, tampered_data,
       "the update's signature does not match the public key"},
      {"empty file", keys.public_key_base64(), signature, "",
       "the update's signature does not match the public key"},
      {"another key", other_keys.public_key_base64(), signature, data,
       "the update was signed with the key "},
      {"another key under the signer's id", base64(impostor_key), signature, data,
       "the update's signature does not match the public key"},
      {"tampered trusted comment", keys.public_key_base64(), join_lines(changed_comment), data,
       "the trusted comment of the update's signature does not match"},
      {"another key id in the signature", keys.public_key_base64(),
       with_line_bytes(signature, 1, [](std::string& b) { b[2] ^= 0x55; }), data,
       "the update was signed with the key "},
      {"tampered signature bytes", keys.public_key_base64(),
       with_line_bytes(signature, 1, [](std::string& b) { b[40] ^= 0x01; }), data,
       "the update's signature does not match the public key"},
      {"tampered global signature", keys.public_key_base64(),
       with_line_bytes(signature, 3, [](std::string& b) { b[0] ^= 0x01; }), data,
       "the trusted comment of the update's signature does not match"},
      {"legacy id on a prehashed signature", keys.public_key_base64(),
       with_line_bytes(signature, 1, [](std::string& b) { b[1] = 'd'; }), data,
       "the update's signature does not match the public key"},
      {"truncated: last line missing", keys.public_key_base64(),
       join_lines({lines[0], lines[1], lines[2]}), data,
       "the update's signature is not a minisign signature"},
      {"truncated: cut in the signature line", keys.public_key_base64(),
       signature.substr(0, signature.find('\n') + 40), data,
       "the update's signature is not a minisign signature"},
      {"truncated: global signature cut short", keys.public_key_base64(),
       join_lines({lines[0], lines[1], lines[2], lines[3].substr(0, 60)}), data,
       "the update's signature is not a minisign signature"},
      {"signature line shortened by whole bytes", keys.public_key_base64(),
       with_line_bytes(signature, 1, [](std::string& b) { b.resize(70); }), data,
       "the update's signature is not a minisign signature"},
      {"unknown algorithm", keys.public_key_base64(),
       with_line_bytes(signature, 1, [](std::string& b) { b[0] = 'X'; }), data,
       "the update's signature is not a minisign signature"},
      {"no trusted comment line", keys.public_key_base64(),
       join_lines({lines[0], lines[1], "comment: x", lines[3]}), data,
       "the update's signature is not a minisign signature"},
  };
  // A parse failure and a verification failure land in the same string; if both succeed it stays
  // empty, and since every reason is non-empty, starts_with then fails that case.
  for (const Case& c : cases) {
    auto key = parse_public_key(c.key);
    ASSERT_TRUE(key.has_value()) << c.name;
    auto parsed = parse_signature(base64(c.signature));
    std::string error;
    if (!parsed) {
      error = parsed.error();
    } else if (auto checked = verify_signature(*key, *parsed, bytes(c.content)); !checked) {
      error = checked.error();
    }
    EXPECT_TRUE(error.starts_with(c.reason)) << c.name << ": \"" << error << "\"";
  }
  // Base64 that is not base64 at all.
  auto garbage = parse_signature("%%% not base64 %%%");
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(),
            "the update's signature is not a minisign signature: it is not valid base64");
}

}  // namespace
}  // namespace zerovo
