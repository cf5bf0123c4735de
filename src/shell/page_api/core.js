(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ZEROVO__')) {
    return;
  }

  // The body is decoded with a TextDecoder rather than response.text(): the same UTF-8
  // decoding, and for an answer of hundreds of megabytes the text it gives parses about twice
  // as fast.
  async function readBody(response) {
    const text = new TextDecoder().decode(await response.arrayBuffer());
    try {
      return JSON.parse(text);
    } catch (_) {
      return text;
    }
  }

  // Calls a native command. Bytes (an ArrayBuffer or a Uint8Array) travel as the raw request
  // body; anything else as JSON text. Resolves with the JSON answer, rejects with the error
  // text.
  async function invoke(cmd, args = {}) {
    const raw = args instanceof ArrayBuffer || args instanceof Uint8Array;
    const response = await fetch('zerovo://ipc/' + encodeURIComponent(cmd), {
      method: 'POST',
      headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
      body: raw ? args : JSON.stringify(args),
    });
    const body = await readBody(response);
    if (response.ok) {
      return body;
    }
    throw body;
  }

  // Event listeners of this page: event name -> (listener id -> handler).
  const listeners = new Map();
  let nextListenerId = 1;

  async function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      throw 'listen needs an event name and a handler function';
    }
    const id = nextListenerId++;
    if (!listeners.has(event)) {
      listeners.set(event, new Map());
    }
    listeners.get(event).set(id, handler);
    try {
      await invoke('plugin:event|listen', { event: event, handler: id });
    } catch (error) {
      listeners.get(event).delete(id);
      throw error;
    }
    return () => unlisten(event, id);
  }

  async function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (!handlers || !handlers.delete(id)) {
      return null;
    }
    if (handlers.size === 0) {
      listeners.delete(event);
    }
    return invoke('plugin:event|unlisten', { event: event, eventId: id });
  }

  async function once(event, handler) {
    let stop = null;
    let fired = false;
    stop = await listen(event, (message) => {
      if (fired) {
        return;
      }
      fired = true;
      if (stop) {
        stop();
      }
      handler(message);
    });
    return stop;
  }

  const emit = (event, payload = null) =>
    invoke('plugin:event|emit', { event: event, payload: payload });
  const emitTo = (target, event, payload = null) =>
    invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });

  // Native code delivers events here (through evaluate_javascript): { event, payload }.
  function dispatchEvent(message) {
    const handlers = listeners.get(message && message.event);
    if (!handlers) {
      return 0;
    }
    let delivered = 0;
    for (const [id, handler] of Array.from(handlers)) {
      try {
        handler({ event: message.event, id: id, payload: message.payload });
        delivered++;
      } catch (error) {
        console.error('event handler of ' + message.event + ' failed', error);
      }
    }
    return delivered;
  }

  const api = {};
  Object.defineProperty(api, 'core', {
    value: Object.freeze({ invoke: invoke, dispatchEvent: dispatchEvent }),
    writable: false,
    enumerable: true,
  });
  Object.defineProperty(api, 'event', {
    value: Object.freeze({ listen: listen, once: once, unlisten: unlisten, emit: emit, emitTo: emitTo }),
    writable: false,
    enumerable: true,
  });
  Object.defineProperty(window, '__ZEROVO__', {
    value: api,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
