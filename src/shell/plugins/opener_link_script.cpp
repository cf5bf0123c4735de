/*
 * Holds the opener's page script as raw JavaScript text: a self-invoking function that adds one
 * click listener to the window and hands qualifying link clicks to the opener's open_url command.
 */
#include "shell/plugins/opener_link_script.hpp"

namespace zerovo::shell {

// The link is looked for on the event's composed path, so a click on a child of the link still
// counts. A URL that fails to parse, or a page without the API, leaves the click to the page.
const std::string_view kOpenerLinkScript = R"js((function () {
  'use strict';
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  const linkOf = (event) => {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (const node of path) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        return node;
      }
    }
    return null;
  };
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const link = linkOf(event);
    if (!link || !link.href) {
      return;
    }
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch (_) {
      return;
    }
    if (!schemes.includes(url.protocol)) {
      return;
    }
    const api = window.__ZEROVO__;
    if (!api || !api.core) {
      return;
    }
    event.preventDefault();
    api.core.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
)js";

}  // namespace zerovo::shell
