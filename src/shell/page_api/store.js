(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'store')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:store|' + command, args);
  Object.defineProperty(api, 'store', {
    value: Object.freeze({
      load: (args = {}) => call('load', args),
      getStore: (args = {}) => call('get_store', args),
      set: (args = {}) => call('set', args),
      get: (args = {}) => call('get', args),
      has: (args = {}) => call('has', args),
      delete: (args = {}) => call('delete', args),
      clear: (args = {}) => call('clear', args),
      reset: (args = {}) => call('reset', args),
      keys: (args = {}) => call('keys', args),
      values: (args = {}) => call('values', args),
      entries: (args = {}) => call('entries', args),
      length: (args = {}) => call('length', args),
      reload: (args = {}) => call('reload', args),
      save: (args = {}) => call('save', args),
    }),
    writable: false,
    enumerable: true,
  });
})();
