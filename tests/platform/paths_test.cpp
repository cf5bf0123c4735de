/*
 * Tests the path helpers: prefix and equality compare whole components, case-sensitively, ignoring
 * only a trailing separator. It also covers join, file-name extraction and conversion to text,
 * where bytes that are not UTF-8 become U+FFFD.
 */
#include "platform/paths.hpp"

#include <gtest/gtest.h>

namespace zerovo::platform {
namespace {

TEST(PathHasPrefix, ComparesWholeComponents) {
  EXPECT_TRUE(path_has_prefix("/home/u/Mirelo Zerovo/a.wav", "/home/u/Mirelo Zerovo"));
  EXPECT_TRUE(path_has_prefix("/home/u/Mirelo Zerovo", "/home/u/Mirelo Zerovo/"));
  // "Mirelo Zerovo 2" starts with the same characters, but it is a different component, so it is
  // no prefix.
  EXPECT_FALSE(path_has_prefix("/home/u/Mirelo Zerovo 2/a.wav", "/home/u/Mirelo Zerovo"));
  EXPECT_FALSE(path_has_prefix("/home/u", "/home/u/Music"));
  EXPECT_FALSE(path_has_prefix("/home/U/a", "/home/u"));
}

TEST(PathEquals, IgnoresATrailingSeparatorOnly) {
  EXPECT_TRUE(path_equals("/a/b/", "/a/b"));
  EXPECT_FALSE(path_equals("/a/b", "/a/B"));
}

TEST(PathJoin, AddsOneSeparatorUnlessTheFolderEndsInOne) {
  EXPECT_EQ(path_join("/data/Samples", "kick.wav").native(), "/data/Samples/kick.wav");
  EXPECT_EQ(path_join("/data/Samples/", "kick.wav").native(), "/data/Samples/kick.wav");
}

TEST(PathFileName, GivesOnlyANormalFinalComponent) {
  EXPECT_EQ(path_file_name("/a/kick.wav")->native(), "kick.wav");
  EXPECT_FALSE(path_file_name("/"));
  EXPECT_FALSE(path_file_name("/a/.."));
  // A trailing separator leaves no normal final component, so there is no file name, as with "/"
  // and "..".
  EXPECT_FALSE(path_file_name("/a/b/"));
}

TEST(PathText, ReplacesBytesThatAreNotUtf8) {
  const Path odd(std::string("/tmp/k\xFFk.wav"));
  // 0xFF becomes EF BF BD, the UTF-8 form of U+FFFD; the checked variant gives nothing instead,
  // and components carry the replaced text.
  EXPECT_EQ(path_to_text(odd), "/tmp/k\xEF\xBF\xBDk.wav");
  EXPECT_FALSE(path_to_valid_text(odd));
  EXPECT_EQ(*path_to_valid_text("/tmp/é.wav"), "/tmp/é.wav");
  EXPECT_EQ(path_components(odd), (std::vector<std::string>{"/", "tmp", "k\xEF\xBF\xBDk.wav"}));
}

}  // namespace
}  // namespace zerovo::platform
