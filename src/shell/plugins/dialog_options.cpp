/*
 * Reads the dialog plugin's arguments into FileDialogOptions and MessageDialogOptions and returns
 * the error text of the first member that has the wrong type or an unknown value. For the file
 * dialogs, options_object first picks the object the members come from. Title, defaultPath, the
 * three flags and the filters are then read from it in that order, so when several members are
 * bad, the error reported is the one for the earliest. The message dialog reads its members
 * straight from the request's arguments.
 */
#include "shell/plugins/dialog_options.hpp"

#include "platform/paths.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/json/json_errors.hpp"
#include "shell/plugins/plugin_arguments.hpp"

namespace zerovo::shell {
namespace {

// An absent or null "filters" gives an empty list. Each entry must be an object with a text "name"
// and an array "extensions". The first bad entry or extension ends the reading, and the error
// names that value rather than the whole list.
std::expected<std::vector<FileFilter>, std::string> read_filters(const Json& options,
                                                                 std::string_view command) {
  std::vector<FileFilter> filters;
  const auto found = options.find("filters");
  if (found == options.end() || found->is_null())
    return filters;
  const std::string shape = "a sequence of {name, extensions}";
  if (!found->is_array()) {
    return std::unexpected(invalid_args_text(command, "filters", invalid_type_text(*found, shape)));
  }
  for (const Json& entry : *found) {
    FileFilter filter;
    // The condition below tests is_object first, so a default iterator taken for a non-object is
    // never compared or dereferenced.
    const auto name = entry.is_object() ? entry.find("name") : Json::const_iterator();
    const auto extensions = entry.is_object() ? entry.find("extensions") : Json::const_iterator();
    if (!entry.is_object() || name == entry.end() || !name->is_string() ||
        extensions == entry.end() || !extensions->is_array()) {
      return std::unexpected(
          invalid_args_text(command, "filters", invalid_type_text(entry, shape)));
    }
    filter.name = name->get<std::string>();
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) {
        return std::unexpected(
            invalid_args_text(command, "filters", invalid_type_text(extension, kExpectString)));
      }
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// The options object: the "options" member, or the arguments themselves.
std::expected<const Json*, std::string> options_object(InvokeRequest& request) {
  auto nested = optional_argument(request, "options");
  if (!nested)
    return std::unexpected(nested.error());
  if (*nested) {
    if (!(*nested)->is_object()) {
      return std::unexpected(
          invalid_args_text(request.command(), "options", invalid_type_text(**nested, "a map")));
    }
    return *nested;
  }
  auto& parsed = request.parsed_arguments();  // readable: optional_argument succeeded
  return &parsed->value;
}

}  // namespace

std::expected<FileDialogOptions, std::string> read_file_dialog_options(InvokeRequest& request) {
  auto object = options_object(request);
  if (!object)
    return std::unexpected(object.error());
  const Json& options = **object;
  const std::string& command = request.command();
  FileDialogOptions read;
  auto title = optional_text_member(options, "title", command);
  if (!title)
    return std::unexpected(title.error());
  read.title = title->value_or("");
  auto default_path = optional_text_member(options, "defaultPath", command);
  if (!default_path)
    return std::unexpected(default_path.error());
  // An empty defaultPath counts as absent, so default_path stays unset instead of holding an empty
  // path.
  if (*default_path && !(*default_path)->empty()) {
    read.default_path = platform::path_from_text(**default_path);
  }
  // A flag is written only when it is given, so an absent member keeps the default from
  // FileDialogOptions; for example, can_create_directories stays true.
  for (auto [key, target] :
       {std::pair{"directory", &read.directory}, std::pair{"multiple", &read.multiple},
        std::pair{"canCreateDirectories", &read.can_create_directories}}) {
    auto flag = optional_bool_member(options, key, command);
    if (!flag)
      return std::unexpected(flag.error());
    if (*flag)
      *target = **flag;
  }
  // When the arguments are not an object, the filters are skipped and the default-constructed
  // expected holds an empty list.
  auto filters = options.is_object() ? read_filters(options, command)
                                     : std::expected<std::vector<FileFilter>, std::string>();
  if (!filters)
    return std::unexpected(filters.error());
  read.filters = std::move(*filters);
  return read;
}

std::expected<MessageDialogOptions, std::string> read_message_dialog_options(
    InvokeRequest& request) {
  MessageDialogOptions read;
  auto message = argument_text(request, "message");
  if (!message)
    return std::unexpected(message.error());
  read.message = std::move(*message);
  auto title = optional_text_argument(request, "title");
  if (!title)
    return std::unexpected(title.error());
  read.title = title->value_or("");

  auto kind = optional_text_argument(request, "kind");
  if (!kind)
    return std::unexpected(kind.error());
  // An absent kind reads as "info", and absent buttons read as "Ok". Any other text, including one
  // that differs only in case such as "Info", is refused with the list of accepted variants.
  const std::string kind_text = kind->value_or("info");
  if (kind_text == "info") {
    read.kind = MessageKind::info;
  } else if (kind_text == "warning") {
    read.kind = MessageKind::warning;
  } else if (kind_text == "error") {
    read.kind = MessageKind::error;
  } else {
    return std::unexpected(invalid_args_text(
        request.command(), "kind",
        "unknown variant `" + kind_text + "`, expected one of `info`, `warning`, `error`"));
  }

  auto buttons = optional_text_argument(request, "buttons");
  if (!buttons)
    return std::unexpected(buttons.error());
  const std::string buttons_text = buttons->value_or("Ok");
  if (buttons_text == "Ok") {
    read.buttons = MessageButtons::ok;
  } else if (buttons_text == "OkCancel") {
    read.buttons = MessageButtons::ok_cancel;
  } else if (buttons_text == "YesNo") {
    read.buttons = MessageButtons::yes_no;
  } else {
    return std::unexpected(invalid_args_text(
        request.command(), "buttons",
        "unknown variant `" + buttons_text + "`, expected one of `Ok`, `OkCancel`, `YesNo`"));
  }

  auto ok_label = optional_text_argument(request, "okLabel");
  if (!ok_label)
    return std::unexpected(ok_label.error());
  // The labels stay unset optionals when they are not given.
  read.ok_label = std::move(*ok_label);
  auto cancel_label = optional_text_argument(request, "cancelLabel");
  if (!cancel_label)
    return std::unexpected(cancel_label.error());
  read.cancel_label = std::move(*cancel_label);
  return read;
}

}  // namespace zerovo::shell
