#pragma once
// The configuration and package information, built from the generated constants.

#include <expected>
#include <string>

#include "shell/config/app_config.hpp"

namespace zerovo::context {

std::expected<shell::AppConfig, std::string> build_app_config();
std::expected<shell::AppPackageInfo, std::string> build_package_info();

}  // namespace zerovo::context
