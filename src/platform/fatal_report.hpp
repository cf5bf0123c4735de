#pragma once
// The report a thread writes to stderr when it fails for good, in one form wherever it fails:
//   thread 'main' failed at src/startup/run.cpp:25:
//   <message>

#include <source_location>
#include <string>
#include <string_view>

namespace zerovo::platform {

std::string fatal_report_text(std::string_view thread, std::source_location where,
                              std::string_view message);

// Writes the report to stderr (and flushes it).
void write_fatal_report(std::string_view thread, std::source_location where,
                        std::string_view message);

}  // namespace zerovo::platform
