(function () {
  'use strict';
  const api = window.__ZEROVO__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'updater')) {
    return;
  }
  const call = (command, args) => api.core.invoke('plugin:updater|' + command, args);
  const PROGRESS_EVENT = 'updater://download-progress';
  const channelPrefix = 'download-' + Math.floor(Math.random() * 1e9) + '-';
  let nextChannel = 1;

  // Runs download or download_and_install. With an onProgress function, the page listens to the
  // download's progress events ({event: 'Started', data: {contentLength}}, {event: 'Progress',
  // data: {chunkLength}}, {event: 'Finished'}) on a channel of its own while the call runs.
  async function withProgress(command, id, onProgress) {
    if (typeof onProgress !== 'function') {
      return call(command, { id: id });
    }
    const channel = channelPrefix + nextChannel++;
    let finished = null;
    const finishedSeen = new Promise((resolve) => {
      finished = resolve;
    });
    const stop = await api.event.listen(PROGRESS_EVENT, (message) => {
      const payload = message.payload;
      if (!payload || payload.channel !== channel) {
        return;
      }
      const progress = { event: payload.event };
      if (payload.data !== undefined) {
        progress.data = payload.data;
      }
      onProgress(progress);
      if (payload.event === 'Finished') {
        finished();
      }
    });
    try {
      const answer = await call(command, { id: id, channel: channel });
      // The last event was sent before the answer; let it arrive before listening ends.
      await Promise.race([finishedSeen, new Promise((resolve) => setTimeout(resolve, 1000))]);
      return answer;
    } finally {
      await stop();
    }
  }

  const download = ({ id, onProgress } = {}) => withProgress('download', id, onProgress);
  const install = ({ id } = {}) => call('install', { id: id });
  const downloadAndInstall = ({ id, onProgress } = {}) =>
    withProgress('download_and_install', id, onProgress);
  // After an install the new version runs once the app starts again.
  const relaunch = () => api.core.invoke('plugin:process|restart', {});

  // check() resolves with null, or with the update: its details (id, version, currentVersion,
  // date, body, target, rawJson) and the steps download(onProgress), install(),
  // downloadAndInstall(onProgress).
  async function check(args = {}) {
    const found = await call('check', args);
    if (!found) {
      return null;
    }
    return Object.freeze(
      Object.assign({}, found, {
        download: (onProgress) => download({ id: found.id, onProgress: onProgress }),
        install: () => install({ id: found.id }),
        downloadAndInstall: (onProgress) =>
          downloadAndInstall({ id: found.id, onProgress: onProgress }),
      })
    );
  }

  Object.defineProperty(api, 'updater', {
    value: Object.freeze({
      check: check,
      download: download,
      install: install,
      downloadAndInstall: downloadAndInstall,
      relaunch: relaunch,
    }),
    writable: false,
    enumerable: true,
  });
})();
