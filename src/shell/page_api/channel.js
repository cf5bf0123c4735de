(function () {
  'use strict';
  // The command channel's own half of the page API. The shell runs this script in a script
  // world of its own: its globals (fetch, Uint8Array, JSON, TextEncoder, CustomEvent...) are not
  // the page's, and no page script can reach them, replace them or see what they hold. It alone
  // knows this run's call key, and it alone builds the bodies that the app reads: from values it
  // examined with its own built-ins. The page's half (core.js) only forwards calls as events on
  // the document; an event's detail read here is a structured clone, so whatever a page passes
  // arrives as plain data of this world (a disguised Blob arrives as a Blob, a real typed array
  // as this world's own), and anything that is not exactly what is expected goes the JSON way
  // or is refused. The forms of the bodies are described in shell/channel/binary_call.hpp.

  @ZEROVO_ORIGIN_CHECK@

  if (!originAllowed(self.origin)) {
    return;
  }

  const CALL_EVENT = 'zerovo:call';
  const ANSWER_EVENT = 'zerovo:answer';
  const CALL_HEADER = 'X-Zerovo-Call';
  const CALL_KEY = '@ZEROVO_CALL_KEY@';
  const BYTES_CALL = 'application/x-zerovo-bytes-call';
  const BYTES_ANSWER = 'application/x-zerovo-bytes-answer';
  const BYTES_PIECE = 'application/x-zerovo-bytes-piece';
  const ANSWER_HEADER = 'X-Zerovo-Answer';
  const TRANSFER_HEADER = 'X-Zerovo-Transfer';
  const ACCEPT = BYTES_ANSWER + ', application/json';
  const PREAMBLE = 8;
  const PIECE = 8 * 1048576;
  const PIECES_AHEAD = 6;
  const MAX_COUNT = 0xffffffff;  // the preamble counts bytes in 32 bits

  // Calls whose arguments are a JSON text of at most this many characters go as a script
  // message to the app's handler of this world (no page script can reach it); the others, and
  // every call with bytes, as a request of our scheme.
  const MESSAGE_TEXT = 65536;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const messages = handlers && handlers.zerovo ? handlers.zerovo : null;

  const nativeFetch = fetch;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function post(cmd, type, transfer, body) {
    const headers = { 'Content-Type': type, Accept: ACCEPT, [CALL_HEADER]: CALL_KEY };
    if (transfer !== undefined) {
      headers[TRANSFER_HEADER] = transfer;
    }
    return nativeFetch('zerovo://ipc/' + encodeURIComponent(cmd),
                       { method: 'POST', headers: headers, body: body });
  }

  function answer(id, message) {
    message.id = id;
    document.dispatchEvent(new CustomEvent(ANSWER_EVENT, { detail: message }));
  }

  function refuse(id, text) {
    answer(id, { kind: 'answer', ok: false, text: JSON.stringify(text) });
  }

  const isCount = (value) => typeof value === 'number' && Number.isInteger(value) &&
                             value >= 0 && value <= MAX_COUNT;
  const isBytes = (value) => value instanceof Uint8Array;

  // Transfers of calls' bytes sent ahead in pieces: the page's call id -> our transfer id.
  const transfers = new Map();

  function transferId() {
    const random = new Uint32Array(4);
    crypto.getRandomValues(random);
    return Array.from(random, (n) => n.toString(16)).join('');
  }

  // The answer of a call: its JSON text, or for an answer in the binary form its text, then its
  // bytes in pieces, each handed over as soon as it is here. A few pieces are asked for ahead.
  async function deliver(id, cmd, response) {
    const type = response.headers.get('Content-Type') || '';
    if (!(response.ok && type.startsWith(BYTES_ANSWER))) {
      answer(id, { kind: 'answer', ok: response.ok,
                   text: decoder.decode(await response.arrayBuffer()) });
      return;
    }
    await deliverBytes(id, cmd, response.headers.get(ANSWER_HEADER),
                       new Uint8Array(await response.arrayBuffer()),
                       response.headers.get(TRANSFER_HEADER));
  }

  // Bytes that came inline in a reply, as base64.
  const fromBase64 = typeof Uint8Array.fromBase64 === 'function'
    ? (text) => Uint8Array.fromBase64(text)
    : (text) => {
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) {
        bytes[i] = binary.charCodeAt(i);
      }
      return bytes;
    };

  // The answer of a call sent as a message: [ok, text]; for an answer with bytes
  // [true, text, transfer, inline]: either the transfer ("ID TOTAL") of the bytes waiting in
  // the app, or the bytes themselves inline, as base64 (the other one "").
  async function deliverReply(id, cmd, reply) {
    const plain = Array.isArray(reply) && reply.length === 2 && typeof reply[0] === 'boolean' &&
                  typeof reply[1] === 'string';
    const withBytes = Array.isArray(reply) && reply.length === 4 && reply[0] === true &&
                      typeof reply[1] === 'string' && typeof reply[2] === 'string' &&
                      typeof reply[3] === 'string' && (reply[2] === '' || reply[3] === '');
    if (plain) {
      answer(id, { kind: 'answer', ok: reply[0], text: reply[1] });
      return;
    }
    let inline = null;
    try {
      inline = withBytes ? fromBase64(reply[3]) : null;
    } catch (_) {
      inline = null;
    }
    if (inline === null) {
      refuse(id, 'the answer came in a form this page API does not know');
      return;
    }
    await deliverBytes(id, cmd, reply[1], inline, reply[2] === '' ? null : reply[2]);
  }

  async function deliverBytes(id, cmd, text, first, transfer) {
    const [tid, totalText] = transfer ? transfer.split(' ') : [null, String(first.length)];
    const total = Number(totalText);
    if (typeof text !== 'string' || !isCount(total) || total < first.length) {
      refuse(id, 'the answer came in a form this page API does not know');
      return;
    }
    const fetchPiece = async (offset) => {
      const piece = await post(cmd, BYTES_PIECE, 'get ' + tid + ' ' + offset);
      if (!piece.ok) {
        throw decoder.decode(await piece.arrayBuffer());
      }
      const got = new Uint8Array(await piece.arrayBuffer());
      if (got.length !== Math.min(PIECE, total - offset)) {
        throw JSON.stringify('the answer ended early');
      }
      return got;
    };
    const pending = [];
    let requested = first.length;
    const askForNext = () => {
      if (requested < total) {
        const piece = fetchPiece(requested);
        piece.catch(() => {});  // awaited below
        pending.push({ at: requested, piece: piece });
        requested += PIECE;
      }
    };
    for (let k = 0; k < PIECES_AHEAD; k++) {
      askForNext();
    }
    answer(id, { kind: 'bytes', text: text, total: total, at: 0, bytes: first });
    while (pending.length > 0) {
      const { at, piece } = pending.shift();
      let got = null;
      try {
        got = await piece;
      } catch (error) {
        answer(id, { kind: 'answer', ok: false, text: String(error) });
        return;
      }
      askForNext();
      answer(id, { kind: 'bytes', at: at, bytes: got });
    }
  }

  // A call: message.form says how the page's half found the arguments.
  //  json:  message.text, their JSON text (undefined for arguments JSON leaves out);
  //  raw:   message.value, bytes given to invoke as they are (an ArrayBuffer or a Uint8Array);
  //  bytes: message.text, the JSON text of the others, and message.bytes, the byte values of
  //         their "bytes" member, or none when they were all sent ahead in pieces.
  function callBody(id, message) {
    const { form, text } = message;
    if (form === 'json' || (form === 'raw' && !isBytes(message.value) &&
                            !(message.value instanceof ArrayBuffer))) {
      // A raw value that is no byte buffer here (a page's look-alike) goes the JSON way, as
      // JSON.stringify of it would have gone before.
      const json = form === 'json' ? text : JSON.stringify(message.value);
      if (json !== undefined && typeof json !== 'string') {
        return null;
      }
      return { type: 'application/json', body: json };
    }
    if (form === 'raw') {
      const value = message.value;
      return { type: 'application/octet-stream',
               body: isBytes(value) ? value : new Uint8Array(value) };
    }
    if (form !== 'bytes' || typeof text !== 'string' || !isCount(message.count)) {
      return null;
    }
    const sentAhead = transfers.get(id);
    const inline = message.bytes;
    if (sentAhead === undefined ? !(isBytes(inline) && inline.length === message.count)
                                : inline !== undefined) {
      return null;
    }
    transfers.delete(id);
    const head = encoder.encode(text);
    const rest = sentAhead === undefined ? message.count : 0;
    const body = new Uint8Array(PREAMBLE + head.length + rest);
    const preamble = new DataView(body.buffer);
    preamble.setUint32(0, head.length, true);
    preamble.setUint32(4, message.count, true);
    body.set(head, PREAMBLE);
    if (rest > 0) {
      body.set(inline, PREAMBLE + head.length);
    }
    return { type: BYTES_CALL, body: body, transfer: sentAhead };
  }

  async function call(id, message) {
    const made = callBody(id, message);
    if (made === null) {
      refuse(id, 'the call\'s arguments did not arrive as the page API sends them');
      return;
    }
    if (messages !== null && made.type === 'application/json' &&
        (made.body === undefined || made.body.length <= MESSAGE_TEXT)) {
      const reply = await messages.postMessage({ cmd: message.cmd, origin: self.origin,
                                                 text: made.body });
      await deliverReply(id, message.cmd, reply);
      return;
    }
    await deliver(id, message.cmd, await post(message.cmd, made.type, made.transfer, made.body));
  }

  // A piece of a call's bytes, sent ahead of the call; its answer tells the page's half that the
  // app has it (or the app's refusal, which then answers the call).
  async function sendPiece(id, message) {
    const { total, offset, bytes } = message;
    if (!isCount(total) || !isCount(offset) || !isBytes(bytes) || offset % PIECE !== 0 ||
        bytes.length !== Math.min(PIECE, total - offset)) {
      refuse(id, 'the call\'s arguments did not arrive as the page API sends them');
      return;
    }
    let tid = transfers.get(id);
    if (tid === undefined) {
      tid = transferId();
      transfers.set(id, tid);
    }
    const response = await post(message.cmd, BYTES_PIECE, 'put ' + tid + ' ' + total + ' ' + offset,
                                bytes);
    if (response.ok) {
      answer(id, { kind: 'piece', offset: offset });
    } else {
      transfers.delete(id);
      answer(id, { kind: 'answer', ok: false, text: decoder.decode(await response.arrayBuffer()) });
    }
  }

  async function drop(id, message) {
    const tid = transfers.get(id);
    transfers.delete(id);
    if (tid !== undefined) {
      await post(message.cmd, BYTES_PIECE, 'drop ' + tid + ' 0');
    }
    answer(id, { kind: 'dropped' });
  }

  const operations = { call: call, piece: sendPiece, drop: drop };

  document.addEventListener(CALL_EVENT, (event) => {
    event.preventDefault();  // tells the page's half that the call was taken
    let message = null;
    try {
      message = event.detail;
    } catch (_) {
      message = null;
    }
    if (message === null || typeof message !== 'object' || typeof message.id !== 'number' ||
        typeof message.cmd !== 'string' || !Object.hasOwn(operations, message.op)) {
      // The page's half waits for this answer of the call it is handing over.
      answer(null, { kind: 'answer', ok: false,
                     text: JSON.stringify('the call\'s arguments could not be passed on') });
      return;
    }
    const id = message.id;
    operations[message.op](id, message).catch((error) => {
      answer(id, { kind: 'answer', ok: false, text: JSON.stringify(String(error)) });
    });
  });
})();
