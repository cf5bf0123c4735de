/*
 * Builds the whole failure report as one string, then writes it to stderr in one fwrite and
 * flushes.
 */
#include "platform/fatal_report.hpp"

#include <cstdio>

namespace zerovo::platform {

std::string fatal_report_text(std::string_view thread, std::source_location where,
                              std::string_view message) {
  std::string text = "thread '";
  text += thread;
  text += "' failed at ";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ":\n";
  text += message;
  text += '\n';
  return text;
}

void write_fatal_report(std::string_view thread, std::source_location where,
                        std::string_view message) {
  const std::string text = fatal_report_text(thread, where, message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zerovo::platform
