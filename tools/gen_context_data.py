#!/usr/bin/env python3
"""Turns the application's configuration, its permission set and capability, and the permission
manifests of the shell and its plugins into C++ constants (context_data.cpp).

Usage: gen_context_data.py OUT.cpp --config-dir DIR --manifest-dir DIR --service-origin URL
       --preview-origin URL --backend-domain DOMAIN --pubkey-file FILE --scheme NAME

Deployment values replace the placeholders @SERVICE_ORIGIN@, @PREVIEW_ORIGIN@, @BACKEND_DOMAIN@,
@UPDATER_PUBKEY@ and @SCHEME@ in the configuration. The capability is resolved here, at build
time: the program receives the allowed command keys with the number of grant runs for each.

Manifest files: {"key", "commands", "default", "permissions"}; every command gets the permissions
"allow-<command>" and "deny-<command>" (hyphens for underscores); "permissions" adds the others.
"""

import argparse
import base64
import collections
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cxx_literals import cpp_bool, cpp_double, cpp_sv  # noqa: E402

APP_ACL = "__app-acl__"

WINDOW_KEYS = {
    "label": ("label", "string"),
    "url": ("url", "string"),
    "create": ("create", "bool"),
    "title": ("title", "string"),
    "width": ("width", "double"),
    "height": ("height", "double"),
    "minWidth": ("min_width", "double"),
    "minHeight": ("min_height", "double"),
    "maxWidth": ("max_width", "double"),
    "maxHeight": ("max_height", "double"),
    "x": ("x", "double"),
    "y": ("y", "double"),
    "center": ("center", "bool"),
    "decorations": ("decorations", "bool"),
    "resizable": ("resizable", "bool"),
    "visible": ("visible", "bool"),
    "focus": ("focus", "bool"),
    "maximizable": ("maximizable", "bool"),
    "minimizable": ("minimizable", "bool"),
    "closable": ("closable", "bool"),
    "shadow": ("shadow", "bool"),
    "dragDropEnabled": ("drag_drop_enabled", "bool"),
    "fullscreen": ("fullscreen", "bool"),
    "maximized": ("maximized", "bool"),
    "transparent": ("transparent", "bool"),
    "alwaysOnTop": ("always_on_top", "bool"),
    "skipTaskbar": ("skip_taskbar", "bool"),
    "useHttpsScheme": ("use_https_scheme", "bool"),
    "devtools": ("devtools", "bool"),
}


def fail(message):
    sys.exit("gen_context_data: " + message)


def load_json(path, substitutions):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for name, value in substitutions.items():
        text = text.replace("@%s@" % name, value)
    left = re.findall(r"@[A-Z_]+@", text)
    if left:
        fail("%s: unknown placeholder %s" % (path, left[0]))
    return json.loads(text, object_pairs_hook=collections.OrderedDict)


def command_permission(command):
    return command.replace("_", "-")


def load_manifests(manifest_dir, app_permission):
    manifests = {}
    for name in sorted(os.listdir(manifest_dir)):
        if not name.endswith(".json"):
            continue
        data = load_json(os.path.join(manifest_dir, name), {})
        permissions = {}
        for command in data["commands"]:
            p = command_permission(command)
            permissions["allow-" + p] = {"allow": [command], "deny": []}
            permissions["deny-" + p] = {"allow": [], "deny": [command]}
        for extra in data["permissions"]:
            commands = extra.get("commands", {})
            permissions[extra["identifier"]] = {
                "allow": commands.get("allow", []),
                "deny": commands.get("deny", []),
                "scope": extra.get("scope"),
            }
        manifests[data["key"]] = {"permissions": permissions, "default": data.get("default")}
    commands = app_permission["commands"]
    manifests[APP_ACL] = {
        "permissions": {
            app_permission["identifier"]: {
                "allow": commands.get("allow", []),
                "deny": commands.get("deny", []),
            }
        },
        "default": None,
    }
    return manifests


def split_reference(reference):
    """'allow-x' -> (app-acl, 'allow-x'); 'core:window:allow-x' -> ('core:window', 'allow-x')."""
    if ":" not in reference:
        return APP_ACL, reference
    manifest, _, identifier = reference.rpartition(":")
    return manifest, identifier


def expand(manifests, reference, seen=None):
    """The (manifest key, permission identifier) pairs a granted permission or set stands for."""
    seen = seen or set()
    if reference in seen:
        fail("permission set cycle at " + reference)
    seen = seen | {reference}
    key, identifier = split_reference(reference)
    if key not in manifests:
        fail("unknown manifest in " + reference)
    manifest = manifests[key]
    if identifier == "default" and manifest["default"] is not None:
        out = []
        for member in manifest["default"]:
            ref = member if ":" in member or key == APP_ACL else key + ":" + member
            out += expand(manifests, ref, seen)
        return out
    if identifier not in manifest["permissions"]:
        fail("unknown permission " + reference)
    return [(key, identifier)]


def command_key(manifest_key, command):
    if manifest_key == APP_ACL:
        return command
    plugin = manifest_key[len("core:") :] if manifest_key.startswith("core:") else manifest_key
    return "plugin:%s|%s" % (plugin, command)


def plugin_name(manifest_key):
    return manifest_key[len("core:") :] if manifest_key.startswith("core:") else manifest_key


class Emitter:
    def __init__(self):
        self.lines = []
        self.counter = 0

    def name(self, stem):
        self.counter += 1
        return "k%s%d" % (stem, self.counter)

    def sv_array(self, values):
        if not values:
            return "{}"
        n = self.name("Texts")
        self.lines.append(
            "constexpr std::array<std::string_view, %d> %s{%s};"
            % (len(values), n, ", ".join(cpp_sv(v) for v in values))
        )
        return n

    def json_array(self, values):
        return self.sv_array([json.dumps(v, separators=(",", ":")) for v in values])


def emit(args, config, capability, manifests):
    e = Emitter()
    body = []

    # Configuration.
    app = config["app"]
    windows = []
    for window in app["windows"]:
        stmts = []
        for k, v in window.items():
            if k not in WINDOW_KEYS:
                fail("unknown window key " + k)
            field, kind = WINDOW_KEYS[k]
            value = {"string": lambda x: "std::string(%s)" % cpp_sv(x), "bool": cpp_bool,
                     "double": cpp_double}[kind](v)
            stmts.append("    w.%s = %s;" % (field, value))
        windows.append(stmts)
    updater = config["plugins"]
    plugin_names = sorted(updater.keys())
    plugin_entries = ", ".join(
        "PluginConfigConst{%s, %s}"
        % (cpp_sv(n), cpp_sv(json.dumps(updater[n], separators=(",", ":")))) for n in plugin_names
    )
    body.append(
        "constexpr std::array<PluginConfigConst, %d> kPlugins{{%s}};"
        % (len(plugin_names), plugin_entries)
    )
    caps = e.sv_array(app["security"]["capabilities"])
    origins = e.sv_array([args.service_origin, args.preview_origin])
    icons = e.sv_array(config["bundle"]["icon"])
    install = config["bundle"]["windows"]["webviewInstallMode"]
    package = config["package"]
    body.append(
        "}  // namespace\n\nconst ConfigConstants kConfig{\n"
        "    .product_name = %s,\n    .version = %s,\n    .identifier = %s,\n"
        "    .content_security_policy = %s,\n    .with_global_page_api = %s,\n"
        "    .capabilities = %s,\n    .frontend_dist = %s,\n    .dev_url = %s,\n"
        "    .bundle_icons = %s,\n    .webview_install_mode = %s,\n"
        "    .webview_install_silent = %s,\n    .plugins = kPlugins,\n"
        "    .authors = %s,\n    .description = %s,\n    .package_name = %s,\n"
        "    .navigation_origins = %s,\n};\n\nnamespace {"
        % (
            cpp_sv(config["productName"]), cpp_sv(config["version"]),
            cpp_sv(config["identifier"]), cpp_sv(app["security"]["csp"]),
            cpp_bool(app.get("withGlobalPageApi", False)), caps,
            cpp_sv(config["build"]["frontendDist"]), cpp_sv(config["build"]["devUrl"]), icons,
            cpp_sv(install["type"]), cpp_bool(install.get("silent", False)),
            cpp_sv(package["authors"]), cpp_sv(package["description"]),
            cpp_sv(package["name"]), origins,
        )
    )

    # Manifests: the application's first, then the others in key order.
    order = [APP_ACL] + sorted(k for k in manifests if k != APP_ACL)
    manifest_entries = []
    for key in order:
        m = manifests[key]
        perms = []
        for pid in sorted(m["permissions"]):
            p = m["permissions"][pid]
            scope = p.get("scope")
            perms.append(
                "PermissionConst{%s, %s, %s, %s, %s, %s}"
                % (
                    cpp_sv(pid), e.sv_array(p["allow"]), e.sv_array(p["deny"]),
                    cpp_bool(scope is not None),
                    e.json_array((scope or {}).get("allow", [])),
                    e.json_array((scope or {}).get("deny", [])),
                )
            )
        pname = e.name("Permissions")
        e.lines.append(
            "constexpr std::array<PermissionConst, %d> %s{{%s}};"
            % (len(perms), pname, ",\n    ".join(perms))
        ) if perms else None
        members = e.sv_array(m["default"] or [])
        manifest_entries.append(
            "ManifestConst{%s, %s, %s, %s}"
            % (cpp_sv(key), pname if perms else "{}", cpp_bool(m["default"] is not None), members)
        )
    body.append(
        "constexpr std::array<ManifestConst, %d> kManifestArray{{\n    %s}};"
        % (len(manifest_entries), ",\n    ".join(manifest_entries))
    )

    # Capability resolution.
    allowed = collections.Counter()
    denied = collections.Counter()
    global_scopes = collections.OrderedDict()
    for reference in capability["permissions"]:
        for key, pid in expand(manifests, reference):
            p = manifests[key]["permissions"][pid]
            for c in p["allow"]:
                allowed[command_key(key, c)] += 1
            for c in p["deny"]:
                denied[command_key(key, c)] += 1
            scope = p.get("scope")
            if scope and not p["allow"] and not p["deny"]:
                g = global_scopes.setdefault(plugin_name(key), {"allow": [], "deny": []})
                g["allow"] += scope.get("allow", [])
                g["deny"] += scope.get("deny", [])

    def runs(counter):
        if not counter:
            return "{}"
        n = e.name("Runs")
        e.lines.append(
            "constexpr std::array<CommandRunsConst, %d> %s{{\n    %s}};"
            % (len(counter), n,
               ",\n    ".join("CommandRunsConst{%s, %d}" % (cpp_sv(k), counter[k])
                              for k in sorted(counter, key=lambda s: s.encode())))
        )
        return n

    allowed_name = runs(allowed)
    denied_name = runs(denied)
    scope_entries = [
        "GlobalScopeConst{%s, %s, %s}" % (cpp_sv(k), e.json_array(v["allow"]),
                                          e.json_array(v["deny"]))
        for k, v in sorted(global_scopes.items())
    ]
    body.append(
        "constexpr std::array<GlobalScopeConst, %d> kGlobalScopes{{%s}};"
        % (len(scope_entries), ", ".join(scope_entries))
    )
    remote = capability.get("remote", {}).get("urls", [])
    body.append(
        "}  // namespace\n\nconst CapabilityConst kCapability{\n"
        "    .windows = %s,\n    .webviews = %s,\n    .local = %s,\n    .remote_urls = %s,\n"
        "    .allowed = %s,\n    .denied = %s,\n    .global_scopes = kGlobalScopes,\n};\n\n"
        "const std::span<const ManifestConst> kManifests{kManifestArray};\n"
        % (e.sv_array(capability["windows"]), e.sv_array(capability.get("webviews", [])),
           cpp_bool(capability.get("local", False)), e.sv_array(remote), allowed_name,
           denied_name)
    )

    window_fns = []
    for i, stmts in enumerate(windows):
        window_fns.append("  {\n    shell::WindowConfig w;\n%s\n    out.push_back(std::move(w));\n  }"
                          % "\n".join("  " + s for s in stmts))
    out = [
        "// Generated by tools/gen_context_data.py from config/ and the shell's permission",
        "// manifests. Do not edit.",
        "#include <array>",
        "",
        '#include "context/generated_data.hpp"',
        "",
        "namespace zerovo::context::generated {",
        "namespace {",
        "",
    ]
    out += e.lines
    out += body
    out += [
        "std::vector<shell::WindowConfig> configured_windows() {",
        "  std::vector<shell::WindowConfig> out;",
    ] + window_fns + ["  return out;", "}", "", "}  // namespace zerovo::context::generated", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--config-dir", required=True)
    ap.add_argument("--manifest-dir", required=True)
    ap.add_argument("--service-origin", required=True)
    ap.add_argument("--preview-origin", required=True)
    ap.add_argument("--backend-domain", required=True)
    ap.add_argument("--pubkey-file", required=True)
    ap.add_argument("--scheme", required=True)
    # Another version than the configuration's: the update tests build a second program with it.
    ap.add_argument("--version")
    args = ap.parse_args()

    with open(args.pubkey_file, "rb") as f:
        pubkey = base64.b64encode(f.read()).decode("ascii")
    if len(pubkey) != 152:
        fail("%s: expected a minisign public-key file (152 base64 characters), got %d"
             % (args.pubkey_file, len(pubkey)))
    subs = {
        "SERVICE_ORIGIN": args.service_origin,
        "PREVIEW_ORIGIN": args.preview_origin,
        "BACKEND_DOMAIN": args.backend_domain,
        "UPDATER_PUBKEY": pubkey,
        "SCHEME": args.scheme,
    }
    config = load_json(os.path.join(args.config_dir, "app.json"), subs)
    if args.version:
        config["version"] = args.version
    app_permission = load_json(
        os.path.join(args.config_dir, "permissions", "allow-mirelo-desktop.json"), subs)
    capability = load_json(os.path.join(args.config_dir, "capabilities", "default.json"), subs)
    manifests = load_manifests(args.manifest_dir, app_permission)
    text = emit(args, config, capability, manifests)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
