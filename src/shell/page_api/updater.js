(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'updater')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:updater|' + command, args);
  Object.defineProperty(api, 'updater', {
    value: Object.freeze({
      check: (args = {}) => call('check', args),
      download: (args = {}) => call('download', args),
      install: (args = {}) => call('install', args),
      downloadAndInstall: (args = {}) => call('download_and_install', args),
    }),
    writable: false,
    enumerable: true,
  });
})();
