(function () {
  'use strict';
  // The plugins' members of the page API that only forward: each function calls its plugin's
  // command with the arguments object it is given (an empty one when none is). The updater's
  // member, which does more, has a script of its own.
  const api = window.__ZEROVO__;
  if (!api) {
    return;
  }
  const PLUGINS = [
    ['dialog', { message: 'message', open: 'open', save: 'save' }],
    ['opener', { openUrl: 'open_url', revealItemInDir: 'reveal_item_in_dir',
                 openPath: 'open_path' }],
    ['process', { exit: 'exit', restart: 'restart' }],
    ['store', { load: 'load', getStore: 'get_store', set: 'set', get: 'get', has: 'has',
                delete: 'delete', clear: 'clear', reset: 'reset', keys: 'keys',
                values: 'values', entries: 'entries', length: 'length', reload: 'reload',
                save: 'save' }],
  ];
  for (const [plugin, commands] of PLUGINS) {
    if (Object.prototype.hasOwnProperty.call(api, plugin)) {
      continue;
    }
    const member = {};
    for (const name of Object.keys(commands)) {
      const key = 'plugin:' + plugin + '|' + commands[name];
      member[name] = (args = {}) => api.core.invoke(key, args);
    }
    Object.defineProperty(api, plugin, {
      value: Object.freeze(member),
      writable: false,
      enumerable: true,
    });
  }
})();
