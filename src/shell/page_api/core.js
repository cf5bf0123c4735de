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
  const PIECES_AHEAD = 6;
  // Pieces of a call's bytes on their way at once, which keeps the channel busy while the page
  // makes the next one (docs/performance.md).
  const PIECES_IN_FLIGHT = 3;

  // The parts of the binary form when args holds, as its own member, a "bytes" that is a plain
  // array: the other arguments' JSON text and the array. Null otherwise (a typed array, no
  // array at all), and the call goes as JSON.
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
    return { text: new TextEncoder().encode(others), list: list };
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

  function transferId() {
    const random = new Uint32Array(4);
    crypto.getRandomValues(random);
    return Array.from(random, (n) => n.toString(16)).join('');
  }

  // Every call carries this run's key, which the app writes into this script: the app reads
  // the body only of calls that carry it. The key must never reach the page's own scripts, so
  // fetch is the one this script found before any of them ran, and the request's objects have no
  // prototype (a getter a page puts on Object.prototype is never asked for a member).
  const CALL_HEADER = 'X-Zerovo-Call';
  const CALL_KEY = '@ZEROVO_CALL_KEY@';
  const nativeFetch = window.fetch.bind(window);

  function post(url, type, transfer, body) {
    const headers = { __proto__: null, 'Content-Type': type, Accept: ACCEPT, [CALL_HEADER]: CALL_KEY };
    if (transfer !== undefined) {
      headers[TRANSFER_HEADER] = transfer;
    }
    return nativeFetch(url, { __proto__: null, method: 'POST', headers: headers, body: body });
  }

  // Waits until at most `most` pieces are on their way (none when the bytes just copied were
  // not all byte values). Gives the response of a piece that the app refused, null when the
  // bytes were not all byte values (the pieces already sent are dropped first), and undefined
  // when sending may go on.
  async function afterPiecesSent(url, sending, most, valid, id) {
    while (sending.length > (valid ? most : 0)) {
      const response = await sending.shift();
      if (!response.ok) {
        sending.forEach((other) => other.catch(() => {}));
        return response;
      }
    }
    if (!valid) {
      if (id) {
        await post(url, BYTES_PIECE, 'drop ' + id + ' 0');
      }
      return null;
    }
    return undefined;
  }

  // Bytes larger than a piece go ahead of the call, piece by piece, each to its own offset and
  // a few at a time; the call follows, without bytes of its own, once the app has them all.
  // Each piece is made from the array while the ones before are on their way. Resolves with
  // the call's response or a piece's refusal, or with null when the array holds something that
  // is not a byte value: the call then goes as JSON (pieces already sent are dropped first).
  async function sendBytesCall(url, parts) {
    const { text, list } = parts;
    const count = list.length;
    let offset = 0;
    let id = null;
    const sending = [];
    // One buffer serves every piece: fetch takes a copy of a body when it is called, and fresh
    // memory for each piece costs more than the copying into it.
    const piece = count > PIECE ? new Uint8Array(PIECE) : null;
    for (; piece && offset < count; offset += PIECE) {
      const length = Math.min(PIECE, count - offset);
      const valid = copyBytes(list, offset, length, piece, 0);
      const stop = await afterPiecesSent(url, sending, PIECES_IN_FLIGHT - 1, valid, id);
      if (stop !== undefined) {
        return stop;
      }
      id = id || transferId();
      sending.push(post(url, BYTES_PIECE, 'put ' + id + ' ' + count + ' ' + offset,
                        length === PIECE ? piece : piece.subarray(0, length)));
    }
    const rest = piece ? 0 : count;
    const body = new Uint8Array(PREAMBLE + text.length + rest);
    const valid = copyBytes(list, 0, rest, body, PREAMBLE + text.length);
    const stop = await afterPiecesSent(url, sending, 0, valid, id);
    if (stop !== undefined) {
      return stop;
    }
    const preamble = new DataView(body.buffer);
    preamble.setUint32(0, text.length, true);
    preamble.setUint32(4, count, true);
    body.set(text, PREAMBLE);
    return post(url, BYTES_CALL, id === null ? undefined : id, body);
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

  // The answer's bytes as a plain array: the body, followed by the pieces that the app kept
  // back. A few pieces are asked for at once, before the array is made, so that they travel
  // while this thread makes the array and copies the pieces that have come.
  async function answerArray(url, response) {
    const first = new Uint8Array(await response.arrayBuffer());
    const transfer = response.headers.get(TRANSFER_HEADER);
    const [id, totalText] = transfer ? transfer.split(' ') : [null, String(first.length)];
    const total = Number(totalText);
    const fetchPiece = async (offset) => {
      const piece = await post(url, BYTES_PIECE, 'get ' + id + ' ' + offset);
      if (!piece.ok) {
        throw await readBody(piece);
      }
      const got = new Uint8Array(await piece.arrayBuffer());
      if (got.length !== Math.min(PIECE, total - offset)) {
        throw 'the answer ended early';
      }
      return got;
    };
    const pending = [];
    let requested = first.length;
    const askForNext = () => {
      if (requested < total) {
        const piece = fetchPiece(requested);
        piece.catch(() => {});  // awaited below; a failure rejects the call there
        pending.push({ at: requested, piece: piece });
        requested += PIECE;
      }
    };
    for (let k = 0; k < PIECES_AHEAD; k++) {
      askForNext();
    }
    const array = plainArray(total);
    copyInto(array, 0, first);
    while (pending.length > 0) {
      const { at, piece } = pending.shift();
      const got = await piece;
      askForNext();
      copyInto(array, at, got);
    }
    return array;
  }

  async function readAnswer(url, response) {
    const type = response.headers.get('Content-Type') || '';
    if (response.ok && type.startsWith(BYTES_ANSWER)) {
      // The text holds null in the place of "bytes", which keeps the members' order.
      const answer = JSON.parse(response.headers.get(ANSWER_HEADER));
      answer.bytes = await answerArray(url, response);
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
    let response = null;
    if (raw) {
      response = await post(url, 'application/octet-stream', undefined, args);
    } else if (parts) {
      response = await sendBytesCall(url, parts);
    }
    if (!response) {
      response = await post(url, 'application/json', undefined, JSON.stringify(args));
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
