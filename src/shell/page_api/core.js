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

  // The binary forms of a call and of its answer (described in shell/channel/binary_call.hpp):
  // a top-level "bytes" array of byte values travels as raw bytes instead of as JSON text,
  // which for a large file saves seconds of JSON work here and of transfer. Large bodies go in
  // pieces, each its own request, since a single scheme request or response slows down faster
  // than it grows. Pages do not see any of it: the arguments, answers and error texts are the
  // same either way.
  const BYTES_CALL = 'application/x-zerovo-bytes-call';
  const BYTES_ANSWER = 'application/x-zerovo-bytes-answer';
  const BYTES_PIECE = 'application/x-zerovo-bytes-piece';
  const ANSWER_HEADER = 'X-Zerovo-Answer';
  const TRANSFER_HEADER = 'X-Zerovo-Transfer';
  const ACCEPT = BYTES_ANSWER + ', application/json';
  const PREAMBLE = 8;
  const PIECE = 8 * 1048576;

  // The parts of the binary form when args holds, as its own member, a "bytes" that is a plain
  // array of byte values (numbers 0 to 255 without a fraction): the other arguments' JSON text
  // and the bytes. Null for anything else (a hole, another value, a typed array, no array at
  // all), which then goes as JSON, so that every error text stays the native reader's own.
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
    const count = list.length;
    const bytes = new Uint8Array(count);
    for (let i = 0; i < count; i++) {
      const value = list[i];
      if (typeof value !== 'number' || (value & 255) !== value) {
        return null;
      }
      bytes[i] = value;
    }
    const others = JSON.stringify(args, function (key, value) {
      return this === args && key === 'bytes' ? undefined : value;
    });
    return { text: new TextEncoder().encode(others), bytes: bytes };
  }

  function transferId() {
    const random = new Uint32Array(4);
    crypto.getRandomValues(random);
    return Array.from(random, (n) => n.toString(16)).join('');
  }

  function post(url, type, extraHeaders, body) {
    const headers = Object.assign({ 'Content-Type': type, Accept: ACCEPT }, extraHeaders);
    return fetch(url, { method: 'POST', headers: headers, body: body });
  }

  // Sends every piece but the last ahead of the call, then the call with the last piece.
  // Resolves with the call's response, or with a piece's refusal.
  async function sendBytesCall(url, parts) {
    const { text, bytes } = parts;
    const headers = {};
    let offset = 0;
    if (bytes.length > PIECE) {
      const id = transferId();
      for (; bytes.length - offset > PIECE; offset += PIECE) {
        const response = await post(url, BYTES_PIECE,
          { [TRANSFER_HEADER]: 'put ' + id + ' ' + bytes.length },
          bytes.subarray(offset, offset + PIECE));
        if (!response.ok) {
          return response;
        }
      }
      headers[TRANSFER_HEADER] = id;
    }
    const rest = bytes.length - offset;
    const body = new Uint8Array(PREAMBLE + text.length + rest);
    const preamble = new DataView(body.buffer);
    preamble.setUint32(0, text.length, true);
    preamble.setUint32(4, bytes.length, true);
    body.set(text, PREAMBLE);
    body.set(offset === 0 ? bytes : bytes.subarray(offset), PREAMBLE + text.length);
    return post(url, BYTES_CALL, headers, body);
  }

  // A plain array of the bytes' values.
  function plainArray(bytes) {
    return Array.from(bytes);
  }

  // The answer's bytes: the body, followed by the pieces that the app kept back.
  async function answerBytes(url, response) {
    const first = new Uint8Array(await response.arrayBuffer());
    const transfer = response.headers.get(TRANSFER_HEADER);
    if (!transfer) {
      return first;
    }
    const [id, totalText] = transfer.split(' ');
    const bytes = new Uint8Array(Number(totalText));
    bytes.set(first, 0);
    let offset = first.length;
    while (offset < bytes.length) {
      const piece = await post(url, BYTES_PIECE, { [TRANSFER_HEADER]: 'get ' + id + ' ' + offset });
      if (!piece.ok) {
        throw await readBody(piece);
      }
      const got = new Uint8Array(await piece.arrayBuffer());
      if (got.length === 0) {
        throw 'the answer ended early';
      }
      bytes.set(got, offset);
      offset += got.length;
    }
    return bytes;
  }

  async function readAnswer(url, response) {
    const type = response.headers.get('Content-Type') || '';
    if (response.ok && type.startsWith(BYTES_ANSWER)) {
      // The text holds null in the place of "bytes", which keeps the members' order.
      const answer = JSON.parse(response.headers.get(ANSWER_HEADER));
      answer.bytes = plainArray(await answerBytes(url, response));
      return answer;
    }
    return readBody(response);
  }

  // Calls a native command. Bytes (an ArrayBuffer or a Uint8Array) travel as the raw request
  // body; anything else as JSON text, or in the binary form above. Resolves with the JSON
  // answer, rejects with the error text.
  async function invoke(cmd, args = {}) {
    const url = 'zerovo://ipc/' + encodeURIComponent(cmd);
    const raw = args instanceof ArrayBuffer || args instanceof Uint8Array;
    const parts = raw ? null : bytesCallParts(args);
    let response;
    if (raw) {
      response = await post(url, 'application/octet-stream', {}, args);
    } else if (parts) {
      response = await sendBytesCall(url, parts);
    } else {
      response = await post(url, 'application/json', {}, JSON.stringify(args));
    }
    const body = await readAnswer(url, response);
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
