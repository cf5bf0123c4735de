(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'dialog')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:dialog|' + command, args);
  Object.defineProperty(api, 'dialog', {
    value: Object.freeze({
      message: (args = {}) => call('message', args),
      open: (args = {}) => call('open', args),
      save: (args = {}) => call('save', args),
    }),
    writable: false,
    enumerable: true,
  });
})();
