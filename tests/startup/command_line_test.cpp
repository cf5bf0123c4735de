// The command line's pure parts: which request the arguments make, and the refusal of what is
// left after GTK took its own options. The program's own answers (stdout, stderr, status, with
// and without a display) are checked end to end in tests/e2e/test_command_line.py.

#include "startup/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerovo::startup {
namespace {

std::vector<char*> arguments_of(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts)
    out.push_back(text.data());
  return out;
}

TEST(CommandLineTest, RequestedActionIsTheFirstHelpOrVersion) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineRequest expected;
  };
  const std::vector<Case> cases = {
      {{}, CommandLineRequest::start},
      {{"--help"}, CommandLineRequest::help},
      {{"--version"}, CommandLineRequest::version},
      {{"--display=:3", "--version"}, CommandLineRequest::version},
      {{"--version", "--help"}, CommandLineRequest::version},
      {{"--help", "--version"}, CommandLineRequest::help},
      {{"--bogus", "--help"}, CommandLineRequest::help},
      {{"-h"}, CommandLineRequest::start},
      {{"--help=x"}, CommandLineRequest::start},
      {{"--HELP"}, CommandLineRequest::start},
  };
  for (Case c : cases) {
    auto arguments = arguments_of(c.arguments);
    EXPECT_EQ(requested_action(arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLineTest, WhateverGtkLeftIsRefusedInOneLine) {
  std::vector<std::string> none;
  EXPECT_EQ(refusal_of(arguments_of(none), "mirelo-zerovo"), std::nullopt);

  std::vector<std::string> left = {"--bogus", "x"};
  EXPECT_EQ(refusal_of(arguments_of(left), "mirelo-zerovo"),
            "mirelo-zerovo: unknown argument '--bogus' (see --help)\n");
  // The program's own options beside an unknown one do not save it.
  for (std::vector<std::string> mixed : {std::vector<std::string>{"--bogus", "--version"},
                                         std::vector<std::string>{"--help", "--bogus"}}) {
    EXPECT_EQ(refusal_of(arguments_of(mixed), "mirelo-zerovo"),
              "mirelo-zerovo: unknown argument '--bogus' (see --help)\n");
  }
  std::vector<std::string> own = {"--version", "--help"};
  EXPECT_EQ(refusal_of(arguments_of(own), "mirelo-zerovo"), std::nullopt);
  std::vector<std::string> plain = {"file.wav"};
  EXPECT_EQ(refusal_of(arguments_of(plain), "zv"),
            "zv: unknown argument 'file.wav' (see --help)\n");
}

TEST(CommandLineTest, UsageAndVersionTexts) {
  EXPECT_EQ(version_text(), "MIRELO ZEROVO 0.1.21\n");
  const std::string usage = usage_text("mirelo-zerovo");
  EXPECT_TRUE(usage.starts_with("Usage: mirelo-zerovo [--help | --version] [GTK-OPTION...]\n"));
  EXPECT_NE(usage.find("--display=DISPLAY"), std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace zerovo::startup
