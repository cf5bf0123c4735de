(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'process')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:process|' + command, args);
  Object.defineProperty(api, 'process', {
    value: Object.freeze({
      exit: (args = {}) => call('exit', args),
      restart: (args = {}) => call('restart', args),
    }),
    writable: false,
    enumerable: true,
  });
})();
