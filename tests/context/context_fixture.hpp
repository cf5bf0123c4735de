#pragma once
// The application context, built once for the tests of this program.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "context/app_context.hpp"

namespace zerovo::context::testing {

inline const AppContext& shared_context() {
  static const AppContext context = [] {
    auto built = try_build_app_context(embedded_asset_table());
    if (!built) {
      ADD_FAILURE() << built.error();
      std::abort();
    }
    return std::move(*built);
  }();
  return context;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace zerovo::context::testing
