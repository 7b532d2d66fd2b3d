// The error record of every command body, and the texts the command layer itself uses.
#pragma once

#include <string>
#include <string_view>

namespace corvane_lib {

struct ApiError {
  std::string code;
  std::string message;
};

inline constexpr std::string_view kInvalidInput = "invalid_input";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kBusy = "busy";
inline constexpr std::string_view kStorage = "storage";

inline constexpr std::string_view kCancelledMessage = "The solve was cancelled.";
inline constexpr std::string_view kWindowPanicMessage = "The solver hit an unexpected error.";
inline constexpr std::string_view kThreadPanicMessage = "The solver thread stopped.";
inline constexpr std::string_view kUnknownPanelMessage = "Unknown solver panel.";
inline constexpr std::string_view kUnknownFormatMessage = "Unknown OFC format.";

ApiError api_error(std::string_view code, std::string message);
// {"cancelled", "The solve was cancelled."}
ApiError cancelled();
// The record as the page receives it: {"code":...,"message":...}.
std::string to_json_text(const ApiError& error);

}  // namespace corvane_lib
