(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ZEROVO__')) {
    return;
  }

  // This is the page's half of the page API, a thin surface: the command channel's own half
  // runs in a script world of its own (channel.js), which alone builds what the app reads.
  // Calls go there as events on the document whose details arrive as structured clones, and
  // answers come back the same way. A page that tampers with anything here only changes its
  // own calls. Both halves exist only in frames whose origin may call commands: both take the
  // same check (origin_check.js), with the list the shell writes in.
  @ZEROVO_ORIGIN_CHECK@
  if (!originAllowed(self.origin)) {
    return;
  }

  const CALL_EVENT = 'zerovo:call';
  const ANSWER_EVENT = 'zerovo:answer';
  const PIECE = 8 * 1048576;
  // Pieces of a call's bytes on their way at once, which keeps the channel busy while the page
  // makes the next one (docs/performance.md).
  const PIECES_IN_FLIGHT = 3;

  // Calls under way: id -> the handler of their answers.
  const calls = new Map();
  let nextCallId = 1;

  // The call being handed over: the channel's half answers at once, with no id, a message it
  // could not read (a value that cannot be cloned).
  let sending = null;

  document.addEventListener(ANSWER_EVENT, (event) => {
    const message = event.detail;
    const handler = message && calls.get(message.id === null ? sending : message.id);
    if (handler) {
      handler(message);
    }
  });

  // The channel's half takes each call it receives (preventDefault) while the event is
  // dispatched; a call that nobody took is answered here.
  function send(message) {
    sending = message.id;
    let taken = false;
    try {
      taken = !document.dispatchEvent(
        new CustomEvent(CALL_EVENT, { detail: message, cancelable: true }));
    } finally {
      sending = null;
    }
    const handler = calls.get(message.id);
    if (!taken && handler) {
      handler({ kind: 'answer', ok: false,
                text: JSON.stringify('the page API\'s channel is not available in this frame') });
    }
  }

  // Error texts and answers come as JSON text; a text that is not JSON is handed on as it is.
  function parsed(text) {
    try {
      return JSON.parse(text);
    } catch (_) {
      return text;
    }
  }

  // The binary form of a call (shell/channel/binary_call.hpp) when args holds, as its own
  // member, a "bytes" that is a plain array: the other arguments' JSON text and the array.
  // Null otherwise (a typed array, no array at all), and the call goes as JSON.
  function bytesCallParts(args) {
    if (args === null || typeof args !== 'object' || Array.isArray(args) ||
        typeof args.toJSON === 'function' ||
        !Object.prototype.propertyIsEnumerable.call(args, 'bytes')) {
      return null;
    }
    const list = args.bytes;
    if (!Array.isArray(list) || typeof list.toJSON === 'function') {
      return null;
    }
    const others = JSON.stringify(args, function (key, value) {
      return this === args && key === 'bytes' ? undefined : value;
    });
    return { text: others, list: list };
  }

  // Copies list[from, from + length) into target at `at`; false as soon as an element is not a
  // byte value (a number 0 to 255 without a fraction; a hole is undefined).
  function copyBytes(list, from, length, target, at) {
    for (let i = 0; i < length; i++) {
      const value = list[from + i];
      if (typeof value !== 'number' || (value & 255) !== value) {
        return false;
      }
      target[at + i] = value;
    }
    return true;
  }

  // A plain array for `length` byte values. Measured for 100 MiB: made at its full length and
  // filled with zeros first, then written value by value, it takes about 2.7 s; Array.from of a
  // Uint8Array takes 14 to 16 s (and slows down faster than it grows), new Array(n) with the same
  // loop 3.5 to 4 s, push 4.7 to 9 s (docs/performance.md).
  function plainArray(length) {
    return new Array(length).fill(0);
  }

  function copyInto(array, offset, bytes) {
    for (let i = 0; i < bytes.length; i++) {
      array[offset + i] = bytes[i];
    }
  }

  // One call through the channel's half: resolves with the answer, rejects with the error.
  // Answers in the binary form arrive as their text and then their bytes, piece by piece, each
  // copied into the plain array as it comes.
  // `id` is that of the pieces sent ahead of a call, when there were any.
  function callThrough(cmd, message, id = nextCallId++) {
    return new Promise((resolve, reject) => {
      let value = null;
      let array = null;
      let filled = 0;
      calls.set(id, (reply) => {
        if (reply.kind === 'answer') {
          calls.delete(id);
          (reply.ok ? resolve : reject)(parsed(reply.text));
        } else if (reply.kind === 'bytes') {
          if (array === null) {
            // The text holds null in the place of "bytes", which keeps the members' order.
            value = JSON.parse(reply.text);
            array = plainArray(reply.total);
          }
          copyInto(array, reply.at, reply.bytes);
          filled += reply.bytes.length;
          if (filled === array.length) {
            calls.delete(id);
            value.bytes = array;
            resolve(value);
          }
        }
      });
      message.id = id;
      message.cmd = cmd;
      send(message);
    });
  }

  // Bytes larger than a piece go ahead of the call, piece by piece, a few at a time; the call
  // follows, without bytes of its own, once the app has them all. Each piece is made from the
  // array while the ones before are on their way. Resolves with the call's answer (or a piece's
  // refusal), or with `undefined` when the array holds something that is not a byte value: the
  // call then goes as JSON (pieces already sent are dropped first).
  function sendBytesCall(cmd, parts) {
    const { text, list } = parts;
    const count = list.length;
    if (count <= PIECE) {
      const bytes = new Uint8Array(count);
      if (!copyBytes(list, 0, count, bytes, 0)) {
        return Promise.resolve(undefined);
      }
      return callThrough(cmd, { op: 'call', form: 'bytes', text: text, count: count, bytes: bytes });
    }
    return new Promise((resolve, reject) => {
      const id = nextCallId++;
      // One buffer serves every piece: each goes to the channel's half as a copy.
      const piece = new Uint8Array(PIECE);
      let offset = 0;
      let onTheirWay = 0;
      let over = false;
      const finish = (settle, value) => {
        over = true;
        calls.delete(id);
        settle(value);
      };
      const next = () => {
        while (!over && onTheirWay < PIECES_IN_FLIGHT && offset < count) {
          const length = Math.min(PIECE, count - offset);
          const body = length === PIECE ? piece : piece.subarray(0, length);
          if (!copyBytes(list, offset, length, body, 0)) {
            over = true;
            calls.set(id, (reply) => {
              if (reply.kind === 'dropped') {
                finish(resolve, undefined);
              } else if (reply.kind === 'answer' && !reply.ok) {
                finish(reject, parsed(reply.text));
              }
            });
            send({ op: 'drop', id: id, cmd: cmd });
            return;
          }
          onTheirWay++;
          send({ op: 'piece', id: id, cmd: cmd, total: count, offset: offset, bytes: body });
          offset += length;
        }
        if (!over && onTheirWay === 0 && offset >= count) {
          over = true;
          calls.delete(id);
          callThrough(cmd, { op: 'call', form: 'bytes', text: text, count: count }, id)
            .then(resolve, reject);
        }
      };
      calls.set(id, (reply) => {
        if (over) {
          return;
        }
        if (reply.kind === 'piece') {
          onTheirWay--;
          next();
        } else if (reply.kind === 'answer') {
          finish(reply.ok ? resolve : reject, parsed(reply.text));
        }
      });
      next();
    });
  }

  // Calls a native command. Bytes (an ArrayBuffer or a Uint8Array) travel as the raw request
  // body; anything else as JSON text, or in the binary form above. Resolves with the JSON
  // answer, rejects with the error text.
  async function invoke(cmd, args = {}) {
    if (args instanceof ArrayBuffer || args instanceof Uint8Array) {
      return callThrough(cmd, { op: 'call', form: 'raw', value: args });
    }
    const parts = bytesCallParts(args);
    if (parts) {
      const answer = await sendBytesCall(cmd, parts);
      if (answer !== undefined) {
        return answer;
      }
    }
    return callThrough(cmd, { op: 'call', form: 'json', text: JSON.stringify(args) });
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
