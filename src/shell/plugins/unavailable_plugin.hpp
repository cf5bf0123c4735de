#pragma once
// A registered plugin whose commands this build does not serve yet: every command of it is
// answered with an error that says so.

#include <string>

#include "shell/plugins/plugin.hpp"

namespace zerovo::shell {

class UnavailablePlugin : public Plugin {
 public:
  explicit UnavailablePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }
  bool handle(std::string_view command, InvokeRequest& request) override;

 private:
  std::string name_;
};

}  // namespace zerovo::shell
