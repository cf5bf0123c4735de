#pragma once
// The dialog plugin's arguments, read into dialog descriptions:
//   open     {options?: {title?, defaultPath?, directory?, multiple?, canCreateDirectories?,
//                        filters?: [{name, extensions: [..]}]}}
//   save     {options?: {title?, defaultPath?, canCreateDirectories?, filters?}}
//   message  {message, title?, kind?: "info" | "warning" | "error",
//             buttons?: "Ok" | "OkCancel" | "YesNo", okLabel?, cancelLabel?}
// The members of `options` may also be given at the top level.

#include <expected>
#include <string>

#include "shell/channel/invoke_request.hpp"
#include "shell/plugins/native_dialogs.hpp"

namespace zerovo::shell {

std::expected<FileDialogOptions, std::string> read_file_dialog_options(InvokeRequest& request);
std::expected<MessageDialogOptions, std::string> read_message_dialog_options(
    InvokeRequest& request);

}  // namespace zerovo::shell
