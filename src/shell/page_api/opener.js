(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'opener')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:opener|' + command, args);
  Object.defineProperty(api, 'opener', {
    value: Object.freeze({
      openUrl: (args = {}) => call('open_url', args),
      revealItemInDir: (args = {}) => call('reveal_item_in_dir', args),
      openPath: (args = {}) => call('open_path', args),
    }),
    writable: false,
    enumerable: true,
  });
})();
