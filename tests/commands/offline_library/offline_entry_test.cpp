// The entry record's JSON writer and readers, and their refusal texts.

#include "commands/offline_entry.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/json/json_text.hpp"

namespace zerovo::commands {
namespace {

using shell::Json;

// A parse failure is recorded as a test failure, and a null Json is returned so that the caller
// can still go on.
Json parse(std::string_view text) {
  auto value = shell::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// The reader's error text; a value's error has no place in a text.
std::string decode_error(std::string_view text) {
  // A successful decode returns the marker "<decoded>", so a case that wrongly decodes fails the
  // comparison with readable output.
  auto decoded = decode_entry_from_value_ref(parse(text));
  if (decoded)
    return "<decoded>";
  EXPECT_EQ(decoded.error().line, 0u) << text;
  return shell::json_error_text(decoded.error());
}

// name becomes the test name, json is the input text, and error is the exact reader text expected.
struct ErrorCase {
  const char* name;
  const char* json;
  const char* error;
};

// Required fields are reported missing in the order asset_id, title, filename, downloaded_at. Keys
// match byte for byte. Members that are present are checked in the byte order of their keys before
// any missing field is reported. For example, with {"title":5,"bpm":"fast",...}, bpm sorts before
// title, so bpm's error wins. bpm and duration_ms accept only integers in i32 range; 120.0 is
// refused and 2147483648 is one past the maximum. In the array form, places 0–2 and 9 are the
// required texts. Bad values are reported before a wrong length.
const ErrorCase kErrorCases[] = {
    // Neither an object nor an array.
    {"null", "null", "invalid type: null, expected struct OfflineDownloadEntry"},
    {"boolean", "false", "invalid type: boolean `false`, expected struct OfflineDownloadEntry"},
    {"integer", "-7", "invalid type: integer `-7`, expected struct OfflineDownloadEntry"},
    {"float", "1.5", "invalid type: floating point `1.5`, expected struct OfflineDownloadEntry"},
    {"string", R"("kick")", R"(invalid type: string "kick", expected struct OfflineDownloadEntry)"},
    // Missing required fields, first of asset_id, title, filename, downloaded_at.
    {"empty object", "{}", "missing field `asset_id`"},
    {"capitalised key skipped",
     R"({"ASSET_ID":"a","title":"t","filename":"f.wav","downloaded_at":"d"})",
     "missing field `asset_id`"},
    {"spaced key skipped",
     R"({" asset_id":"a","title":"t","filename":"f.wav","downloaded_at":"d"})",
     "missing field `asset_id`"},
    {"title before downloaded_at", R"({"asset_id":"a","filename":"f.wav"})",
     "missing field `title`"},
    {"only downloaded_at", R"({"asset_id":"a","title":"t","filename":"f.wav"})",
     "missing field `downloaded_at`"},
    {"filename", R"({"asset_id":"a","title":"t","downloaded_at":"d"})", "missing field `filename`"},
    // Present members are decoded, in key byte order, before missing ones are reported.
    {"bad bpm before missing asset_id", R"({"bpm":"120"})",
     R"(invalid type: string "120", expected i32)"},
    {"bpm sorts before title", R"({"title":5,"bpm":"fast","asset_id":"a"})",
     R"(invalid type: string "fast", expected i32)"},
    {"asset_id sorts before bpm", R"({"bpm":"fast","asset_id":1})",
     "invalid type: integer `1`, expected a string"},
    // Field rules.
    {"required null", R"({"asset_id":null})", "invalid type: null, expected a string"},
    {"required array", R"({"downloaded_at":[1]})", "invalid type: sequence, expected a string"},
    {"optional integer", R"({"genre":5})", "invalid type: integer `5`, expected a string"},
    {"optional object", R"({"instrument":{}})", "invalid type: map, expected a string"},
    {"optional boolean", R"({"sample_type":true})",
     "invalid type: boolean `true`, expected a string"},
    {"bpm whole float", R"({"bpm":120.0})", "invalid type: floating point `120.0`, expected i32"},
    {"bpm fraction", R"({"bpm":120.5})", "invalid type: floating point `120.5`, expected i32"},
    {"bpm above range", R"({"bpm":2147483648})",
     "invalid value: integer `2147483648`, expected i32"},
    {"duration below range", R"({"duration_ms":-2147483649})",
     "invalid value: integer `-2147483649`, expected i32"},
    {"duration boolean", R"({"duration_ms":true})", "invalid type: boolean `true`, expected i32"},
    {"duration array", R"({"duration_ms":[]})", "invalid type: sequence, expected i32"},
    {"duration object", R"({"duration_ms":{"a":1}})", "invalid type: map, expected i32"},
    {"string description escapes", R"({"bpm":"a\"b\\c\n"})",
     R"(invalid type: string "a\"b\\c\n", expected i32)"},
    // The array form.
    {"empty array", "[]",
     "invalid length 0, expected struct OfflineDownloadEntry with 10 elements"},
    {"three texts", R"(["a","t","f.wav"])",
     "invalid length 3, expected struct OfflineDownloadEntry with 10 elements"},
    {"short array reports bad value first", R"(["a",2])",
     "invalid type: integer `2`, expected a string"},
    {"eleven values", R"(["a","t","f.wav",null,null,null,null,null,null,"d",1])",
     "invalid length 11, expected fewer elements in array"},
    {"eleven values, bad value 3", R"(["a","t","f.wav",7,null,null,null,null,null,"d",1])",
     "invalid type: integer `7`, expected a string"},
    {"null at 0", R"([null,"t","f.wav",null,null,null,null,null,null,"d"])",
     "invalid type: null, expected a string"},
    {"null at 9", R"(["a","t","f.wav",null,null,null,null,null,null,null])",
     "invalid type: null, expected a string"},
    {"array bpm float", R"(["a","t","f.wav",null,null,1.25,null,null,null,"d"])",
     "invalid type: floating point `1.25`, expected i32"},
    {"array duration too big", R"(["a","t","f.wav",null,null,null,null,null,4294967296,"d"])",
     "invalid value: integer `4294967296`, expected i32"},
};

// gtest finds this by argument-dependent lookup, so failure messages show the case's JSON input
// instead of the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.json;
}

class EntryDecodeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EntryDecodeErrors, GivesTheReaderText) {
  EXPECT_EQ(decode_error(GetParam().json), GetParam().error);
}

// The generator turns each case name into a gtest name by replacing every non-alphanumeric byte
// with '_'. For example, "eleven values, bad value 3" becomes "eleven_values__bad_value_3". The
// names in the table must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Table, EntryDecodeErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& case_info) {
                           std::string name;
                           for (char c : std::string(case_info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Every field is set, and each holds an edge value. bpm is the i32 minimum, written as -2147483647
// - 1 because the literal 2147483648 does not fit an int. duration_ms is the i32 maximum.
// musical_key is present but empty, which differs from absent. The title has outer spaces and
// quotes, to check escaping and that no trimming takes place.
OfflineDownloadEntry full_entry() {
  OfflineDownloadEntry entry;
  entry.asset_id = "asset-1";
  entry.title = " Kick \"Deep\" ";
  entry.filename = "Kick.WAV";
  entry.genre = "techno";
  entry.instrument = "drums";
  entry.bpm = -2147483647 - 1;
  entry.musical_key = "";
  entry.sample_type = "one-shot";
  entry.duration_ms = 2147483647;
  entry.downloaded_at = "2024-05-01T12:00:00Z";
  return entry;
}

// title and downloaded_at stay empty texts, and every optional field stays absent.
OfflineDownloadEntry required_only(std::string asset_id, std::string filename) {
  OfflineDownloadEntry entry;
  entry.asset_id = std::move(asset_id);
  entry.filename = std::move(filename);
  return entry;
}

// Absent optional fields are still written, as null, and the keys come out sorted by their bytes,
// not in the struct's field order.
TEST(EntryEncode, WritesAllTenKeysInByteOrder) {
  auto value = encode_entry_to_value(required_only("a", "f.wav"));
  ASSERT_TRUE(value);
  EXPECT_EQ(shell::to_compact_json(*value),
            R"({"asset_id":"a","bpm":null,"downloaded_at":"","duration_ms":null,)"
            R"("filename":"f.wav","genre":null,"instrument":null,"musical_key":null,)"
            R"("sample_type":null,"title":""})");

  auto full = encode_entry_to_value(full_entry());
  ASSERT_TRUE(full);
  EXPECT_EQ(shell::to_compact_json(*full),
            R"({"asset_id":"asset-1","bpm":-2147483648,"downloaded_at":"2024-05-01T12:00:00Z",)"
            R"("duration_ms":2147483647,"filename":"Kick.WAV","genre":"techno",)"
            R"("instrument":"drums","musical_key":"","sample_type":"one-shot",)"
            R"("title":" Kick \"Deep\" "})");
}

TEST(EntryEncode, RoundTripsAsAValueAndThroughText) {
  // The second entry checks that four empty required texts and all-absent optional fields survive
  // both paths.
  for (const OfflineDownloadEntry& entry : {full_entry(), required_only("", "")}) {
    auto value = encode_entry_to_value(entry);
    ASSERT_TRUE(value);
    EXPECT_EQ(decode_entry_from_value_ref(*value), entry);
    // Through text, so that positive numbers come back as unsigned JSON integers.
    const Json reread = parse(shell::to_compact_json(*value));
    EXPECT_EQ(decode_entry_from_value_ref(reread), entry);
  }
}

struct DecodeCase {
  const char* name;
  const char* json;
  OfflineDownloadEntry expected;
};

// Object form: explicit nulls equal absent fields. Unknown members of any type are ignored,
// including the empty key and "Title", which differs from title only by case. A repeated key keeps
// its last value. Array form: nulls in the optional places equal absent fields.
TEST(EntryDecode, AcceptsBothForms) {
  OfflineDownloadEntry empty_required;  // four empty texts, every optional field absent
  OfflineDownloadEntry twice_title = required_only("a", "f.wav");
  twice_title.title = "second";
  OfflineDownloadEntry edges = required_only("a", "f.wav");
  edges.bpm = -2147483647 - 1;
  edges.duration_ms = 0;
  const DecodeCase cases[] = {
      {"required empty texts", R"({"asset_id":"","title":"","filename":"","downloaded_at":""})",
       empty_required},
      {"optional nulls",
       R"({"asset_id":"","title":"","filename":"","downloaded_at":"","genre":null,)"
       R"("instrument":null,"bpm":null,"musical_key":null,"sample_type":null,"duration_ms":null})",
       empty_required},
      {"extra members of any type",
       R"({"asset_id":"","title":"","filename":"","downloaded_at":"","x":[1],"y":{"z":2},)"
       R"("":null,"Title":5})",
       empty_required},
      {"repeated key keeps the last",
       R"({"asset_id":"a","title":"first","filename":"f.wav","downloaded_at":"","title":"second"})",
       twice_title},
      {"range edges",
       R"({"asset_id":"a","title":"","filename":"f.wav","downloaded_at":"","bpm":-2147483648,)"
       R"("duration_ms":0})",
       edges},
      {"array with null optionals", R"(["","","",null,null,null,null,null,null,""])",
       empty_required},
      {"full array",
       R"(["asset-1"," Kick \"Deep\" ","Kick.WAV","techno","drums",-2147483648,)"
       R"("","one-shot",2147483647,"2024-05-01T12:00:00Z"])",
       full_entry()},
  };
  for (const DecodeCase& c : cases) {
    const Json value = parse(c.json);
    auto decoded = decode_entry_from_value_ref(value);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(EntryDecode, ChoosesTheFormByTheValuesShape) {
  // The same texts read as an entry in the one form and fail in the other: an object is read
  // by its keys, an array by its places, anything else is refused.
  const Json object =
      parse(R"({"asset_id":"a","title":"t","filename":"f.wav","downloaded_at":""})");
  EXPECT_EQ(decode_entry_from_value_ref(object)->title, "t");
  const Json array = parse(R"(["a","t","f.wav",null,null,null,null,null,null,""])");
  EXPECT_EQ(decode_entry_from_value_ref(array)->title, "t");
  // The keys "0" to "9" are not field names, so the object form ignores them and asset_id is
  // reported missing.
  EXPECT_EQ(decode_error(R"({"0":"a","1":"t","2":"f.wav","9":""})"), "missing field `asset_id`");
  EXPECT_EQ(decode_error(R"(["a","t","f.wav",""])"),
            "invalid length 4, expected struct OfflineDownloadEntry with 10 elements");
  EXPECT_EQ(decode_error(R"("a")"),
            R"(invalid type: string "a", expected struct OfflineDownloadEntry)");
}

// entry_field_index gives a name's position in kEntryFieldNames, or kEntryFieldCount when nothing
// matches. Case, prefixes, extensions, trailing spaces and the output-only names path and on_disk
// all miss.
TEST(EntryFieldIndex, MatchesNamesByteForByte) {
  for (size_t index = 0; index < kEntryFieldCount; ++index) {
    EXPECT_EQ(entry_field_index(kEntryFieldNames[index]), index);
  }
  for (std::string_view other :
       {"", "Asset_id", "asset_id ", "asset_i", "asset_idx", "assetId", "path", "on_disk"}) {
    EXPECT_EQ(entry_field_index(other), kEntryFieldCount) << other;
  }
  // This view's length of 9 includes the NUL byte, so a comparison that stopped at the NUL would
  // wrongly match asset_id.
  EXPECT_EQ(entry_field_index(std::string_view("asset_id\0", 9)), kEntryFieldCount);
}

// Both forms may be mixed in one list, and their order is kept. One bad element fails the whole
// list with that element's bare reader text. A value that is not an array is refused as "expected
// a sequence".
TEST(EntryList, DecodesInOrderAndFailsWhole) {
  const Json list = parse(R"([{"asset_id":"a","title":"","filename":"f.wav","downloaded_at":""},)"
                          R"(["b","","g.wav",null,null,null,null,null,null,""]])");
  auto entries = decode_entries_from_array_ref(list);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].asset_id, "a");
  EXPECT_EQ((*entries)[1].asset_id, "b");

  auto empty = decode_entries_from_array_ref(Json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const Json second_bad =
      parse(R"([{"asset_id":"a","title":"","filename":"f.wav","downloaded_at":""},"s"])");
  auto failed = decode_entries_from_array_ref(second_bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            R"(invalid type: string "s", expected struct OfflineDownloadEntry)");

  auto not_array = decode_entries_from_array_ref(parse(R"({"a":1})"));
  ASSERT_FALSE(not_array);
  EXPECT_EQ(not_array.error().message, "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace zerovo::commands
