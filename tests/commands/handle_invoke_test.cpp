/*
 * Tests handle_invoke, the dispatcher that run installs as the shell's command handler, through a
 * temporary home and a test shell. It checks that only exact command names are claimed and that
 * declined requests are left unanswered. It also checks that each claimed call is answered exactly
 * once, how payloads and missing arguments are treated, and that many calls can be in flight
 * together.
 */
#include "commands/handle_invoke.hpp"

#include <gtest/gtest.h>

#include "shell/json/json_text.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo::commands {
namespace {

using testing::TempHome;
using testing::TestShell;

class HandleInvokeTest : public ::testing::Test {
 protected:
  TempHome home;
  TestShell shell;
};

TEST_F(HandleInvokeTest, OnlyTheExactNameIsHandled) {
  for (const char* name : {"Get_download_folder", "get_download_folder ", " get_download_folder",
                           "get_download_folders", "get_download", "GET_DOWNLOAD_FOLDER", ""}) {
    // Each request gets its own slot, so answers can be counted per name.
    auto slot = std::make_shared<testing::ReplySlot>();
    auto request = shell.request(name, "{}", slot);
    EXPECT_FALSE(handle_invoke(request)) << "'" << name << "'";
    EXPECT_FALSE(request.replied()) << "a declined call stays with the shell to answer";
  }
}

TEST_F(HandleInvokeTest, EveryCommandNameIsHandledAndAnsweredOnce) {
  for (const char* name :
       {"get_download_folder", "pick_download_folder", "write_download_file",
        "read_local_file_for_upload", "list_download_folder_files", "start_file_drag",
        "register_offline_download", "sync_offline_downloads", "get_offline_library"}) {
    auto slot = std::make_shared<testing::ReplySlot>();
    auto request = shell.request(name, "{}", slot);
    EXPECT_TRUE(handle_invoke(request)) << name;
    // wait returns once the first answer arrives. The count is read only after the shell is idle,
    // so a late second answer would still be caught.
    EXPECT_TRUE(slot->wait()) << name;
    // Once every task has ended, nothing answers again.
    shell.wait_idle();
    // The slot's mutex guards the count against tasks that may still write to it.
    std::lock_guard lock(slot->mutex);
    EXPECT_EQ(slot->answers, 1) << name;
  }
}

TEST_F(HandleInvokeTest, AppOnlyCommandsRunWhateverThePayloadHolds) {
  // get_download_folder reads no arguments, so even arrays and null as the payload succeed.
  for (const char* payload : {"{}", R"({"unrelated":[1,2]})", "[]", "null"}) {
    auto reply = shell.call(&handle_invoke, "get_download_folder", payload);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok) << payload;
  }
  // A raw body that is not JSON is accepted too, and the default folder is answered.
  auto raw = shell.call_raw(&handle_invoke, "get_download_folder", {1, 2, 3});
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->ok);
  EXPECT_EQ(raw->json_text, shell::Json(home.default_download_folder().string()).dump());
}

TEST_F(HandleInvokeTest, AMissingArgumentIsRefusedBeforeAnythingIsTouched) {
  auto reply = shell.call(&handle_invoke, "write_download_file", R"({"filename":"kick.wav"})");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(*shell::parse_json(reply->json_text),
            "invalid args `bytes` for command `write_download_file`: command write_download_file "
            "missing required key bytes");
  // The missing key is caught before the folder is resolved, so no settings file appears.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST_F(HandleInvokeTest, TasksRunSideBySide) {
  std::vector<std::shared_ptr<testing::ReplySlot>> slots;
  // All sixteen requests are issued before any is waited on, so they are pending at the same time.
  for (int i = 0; i < 16; ++i) {
    slots.push_back(std::make_shared<testing::ReplySlot>());
    auto request = shell.request("get_download_folder", "{}", slots.back());
    ASSERT_TRUE(handle_invoke(request));
  }
  for (auto& slot : slots) {
    auto reply = slot->wait();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok);
  }
}

}  // namespace
}  // namespace zerovo::commands
