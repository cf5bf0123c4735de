#include "shell/gtk/ipc_channel.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <expected>
#include <optional>
#include <vector>

#include "shell/channel/binary_call.hpp"
#include "shell/channel/call_key.hpp"
#include "shell/channel/event_loop.hpp"
#include "shell/channel/ipc_body_type.hpp"
#include "shell/channel/reply.hpp"
#include "shell/gtk/binary_body.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "shell/gtk/stream_read.hpp"
#include "shell/gtk/test_page_api.hpp"

namespace zerovo::shell::gtk {
namespace {

HeaderList cors_headers(const std::optional<std::string>& origin) {
  HeaderList headers;
  if (origin) {
    headers.emplace_back("Access-Control-Allow-Origin", *origin);
    headers.emplace_back("Vary", "Origin");
  }
  return headers;
}

// Where an answer's bytes wait for the page to fetch them piece by piece.
struct AnswerTransfers {
  BinaryTransfers* table = nullptr;
  TransferOwner owner;
};

// The reply's text moves into the response: an answer may be hundreds of megabytes, and this
// runs on the main thread.
void answer(WebKitURISchemeRequest* request, const std::optional<std::string>& origin,
            CommandReply reply, const AnswerTransfers& transfers = {}) {
  if (reply.ok && reply.bytes && transfers.table != nullptr) {
    finish_with_bytes_answer(request, std::move(reply), cors_headers(origin), *transfers.table,
                             transfers.owner);
    return;
  }
  finish_scheme_request(request, reply.ok ? 200 : 400, "application/json",
                        std::move(reply.json_text), cors_headers(origin));
}

// Finishes the scheme request with the command's answer. Answers come from any thread; the
// request is finished on the main thread.
class SchemeResponder final : public Responder {
 public:
  SchemeResponder(WebKitURISchemeRequest* request, std::optional<std::string> origin,
                  std::shared_ptr<EventLoop> loop, AnswerTransfers transfers, HeldBytes held)
      : request_(ref_gobject(request)),
        origin_(std::move(origin)),
        loop_(std::move(loop)),
        transfers_(std::move(transfers)),
        held_(std::move(held)) {}

  ~SchemeResponder() override {
    if (request_)
      respond(error_reply("the command ended without an answer"));
  }

  void respond(CommandReply reply) override {
    GObjectPtr<WebKitURISchemeRequest> request = std::move(request_);
    if (!request)
      return;
    auto finish = [request = std::move(request), origin = origin_, reply = std::move(reply),
                   transfers = transfers_]() mutable {
      answer(request.get(), origin, std::move(reply), transfers);
    };
    // Once the loop has ended the process is on its way out; the request is left as it is.
    (void)hand_to_event_loop(*loop_, std::move(finish));
    held_ = HeldBytes();  // the call is over: its bytes are no longer ours to count
  }

  bool takes_binary_answers() const override { return transfers_.table != nullptr; }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  std::optional<std::string> origin_;
  std::shared_ptr<EventLoop> loop_;
  AnswerTransfers transfers_;  // no table: the caller takes only JSON answers
  HeldBytes held_;
};

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr)
    return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

TransferOwner transfer_owner(WebKitURISchemeRequest* request,
                             const std::optional<std::string>& origin) {
  return TransferOwner{.webview = webkit_uri_scheme_request_get_web_view(request),
                       .origin = origin.value_or("")};
}

// The value of a piece request's transfer header: "get ID OFFSET" (a piece of an answer),
// "put ID TOTAL OFFSET" (a piece of a call's bytes) or "drop ID 0".
struct PieceRequest {
  std::string verb;
  std::string id;
  uint64_t number = 0;
  uint64_t offset = 0;  // of a put
};

std::optional<uint64_t> parse_count(std::string_view text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return number;
}

std::optional<PieceRequest> parse_piece_request(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t start = 0; start <= text.size();) {
    const size_t stop = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  const size_t expected = !words.empty() && words[0] == "put" ? 4 : 3;
  if (words.size() != expected || words[1].empty())
    return std::nullopt;
  PieceRequest piece{.verb = std::string(words[0]), .id = std::string(words[1])};
  const auto number = parse_count(words[2]);
  const auto offset = expected == 4 ? parse_count(words[3]) : std::optional<uint64_t>(0);
  if (!number || !offset)
    return std::nullopt;
  piece.number = *number;
  piece.offset = *offset;
  return piece;
}

// One piece of a call's bytes while it is read on a thread of GIO's pool.
struct PendingPiece {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::optional<std::string> origin;
  GObjectPtr<GInputStream> body;
  std::shared_ptr<IncomingBytes> transfer;
  uint64_t offset;
  std::string error;
};

void on_piece_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<PendingPiece> piece(static_cast<PendingPiece*>(data));
  answer(piece->request.get(), piece->origin,
         piece->error.empty() ? CommandReply{.ok = true, .json_text = "null"}
                              : error_reply("the request body could not be read: " + piece->error));
}

void read_piece(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* piece = static_cast<PendingPiece*>(data);
  if (auto read = read_transfer_piece(piece->body.get(), *piece->transfer, piece->offset); !read)
    piece->error = read.error();
  g_input_stream_close(piece->body.get(), nullptr, nullptr);
  g_task_return_boolean(task, TRUE);
}

}  // namespace

void IpcChannel::handle_piece(WebKitURISchemeRequest* request,
                              const std::optional<std::string>& origin) {
  const auto piece = parse_piece_request(header(request, kTransferHeader).value_or(""));
  const TransferOwner owner = transfer_owner(request, origin);
  if (piece && piece->verb == "get") {
    auto bytes = transfers_.outgoing_piece(owner, piece->id, piece->number);
    if (!bytes) {
      answer(request, origin, error_reply("the answer's bytes are no longer kept"));
      return;
    }
    finish_with_answer_piece(request, std::move(bytes), piece->number, cors_headers(origin));
    return;
  }
  if (piece && piece->verb == "drop") {
    // The page found a value that is not a byte after sending pieces, and calls as JSON.
    (void)transfers_.take_incoming(owner, piece->id);
    answer(request, origin, CommandReply{.ok = true, .json_text = "null"});
    return;
  }
  if (!piece || piece->verb != "put") {
    answer(request, origin, error_reply("the piece belongs to no call under way"));
    return;
  }
  // The claims are checked, and the piece's bytes counted against the ceiling, before the
  // body is touched.
  auto transfer = transfers_.incoming_piece(owner, piece->id, piece->number, piece->offset);
  if (!transfer) {
    answer(request, origin, error_reply(transfer.error()));
    return;
  }
  auto body = adopt_gobject(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    answer(request, origin, error_reply("the piece belongs to no call under way"));
    return;
  }
  auto* pending = new PendingPiece{ref_gobject(request), origin,        std::move(body),
                                   std::move(*transfer), piece->offset, {}};
  auto task = adopt_gobject(g_task_new(nullptr, nullptr, &on_piece_read, pending));
  g_task_set_task_data(task.get(), pending, nullptr);
  g_task_run_in_thread(task.get(), &read_piece);
}

namespace {

// How often the timer looks for transfers that went unused for a minute.
constexpr guint kSweepSeconds = 10;

}  // namespace

Caller caller_of(const GtkShellWebview& webview, const std::optional<std::string>& origin) {
  return Caller{.window_label = webview.shell_window()->label(),
                .webview_label = webview.label(),
                .origin = caller_origin(origin)};
}

IpcChannel::IpcChannel(const CommandRouter& router, AppHandle app, std::string call_key,
                       WebviewLookup lookup)
    : router_(router),
      app_(std::move(app)),
      call_key_(std::move(call_key)),
      lookup_(std::move(lookup)),
      transfers_(
          number_for_tests("ZEROVO_TEST_HELD_BYTES_CEILING").value_or(kHeldBytesCeiling),
          std::chrono::seconds(number_for_tests("ZEROVO_TEST_TRANSFER_STALE_SECONDS")
                                   .value_or(static_cast<uint64_t>(kTransferStaleAfter.count())))) {
  const auto stale_after = number_for_tests("ZEROVO_TEST_TRANSFER_STALE_SECONDS");
  sweep_timer_ = g_timeout_add_seconds(
      stale_after ? 1 : kSweepSeconds,
      [](gpointer data) -> gboolean {
        static_cast<BinaryTransfers*>(data)->drop_stale(BinaryTransfers::Clock::now());
        return G_SOURCE_CONTINUE;
      },
      &transfers_);
}

IpcChannel::~IpcChannel() {
  if (sweep_timer_ != 0)
    g_source_remove(sweep_timer_);
}

struct IpcChannel::PendingCall {
  IpcChannel* channel;
  GObjectPtr<WebKitURISchemeRequest> request;
  std::string command;
  std::optional<std::string> origin;
  IpcBodyType body_type;                      // never bytes_piece: pieces are handled apart
  bool binary_answers;                        // the caller takes the binary form of an answer
  std::shared_ptr<IncomingBytes> sent_ahead;  // a bytes call's pieces sent before it
  HeldBytes held;  // a bytes call's text and bytes, counted against the ceiling until answered
  GObjectPtr<GInputStream> body;  // while it is read
  Payload payload;                // filled by the reading thread
  std::string read_error;         // set by the reading thread when the body cannot be read
  std::string refusal;            // set by the reading thread when the call claims what it may not
  std::string head;               // the body's first bytes, read on the main thread
};

namespace {

// The whole stream after the `text` already read from it, read with large blocking reads
// straight into the text's own storage. A page may send hundreds of megabytes; the storage
// grows by doubling and only what has been read is ever copied, and room that is never filled
// is never touched.
std::expected<std::string, std::string> read_whole_stream(GInputStream* stream,
                                                          std::string text = {}) {
  constexpr size_t kFirstRead = size_t{1} << 20;
  size_t room = std::max(kFirstRead, text.size());
  bool ended = false;
  std::string failure;
  while (!ended && failure.empty()) {
    const size_t filled = text.size();
    text.resize_and_overwrite(filled + room, [&](char* data, size_t size) {
      auto count =
          read_stream_up_to(stream, reinterpret_cast<uint8_t*>(data) + filled, size - filled);
      if (!count) {
        failure = std::move(count.error());
        return filled;
      }
      ended = *count < size - filled;
      return filled + *count;
    });
    room = text.size();
  }
  if (!failure.empty())
    return std::unexpected(failure);
  return text;
}

// How much of a call's text is read at once on the main thread. The body of a call is the
// page's own data that WebKit already holds in this process, so reading it does not wait; a
// small call, almost every call, is then answered without a trip through GIO's pool (two
// thread hand-offs, a good part of a small call's time). A larger text goes on on a thread.
constexpr size_t kTextReadOnLoop = size_t{64} << 10;

// The first bytes of the stream, up to `limit`; `ended` tells whether the stream ended there.
std::expected<std::string, std::string> read_stream_head(GInputStream* stream, size_t limit,
                                                         bool& ended) {
  std::string text;
  std::string failure;
  text.resize_and_overwrite(limit, [&](char* data, size_t size) -> size_t {
    auto count = read_stream_up_to(stream, reinterpret_cast<uint8_t*>(data), size);
    if (!count) {
      failure = std::move(count.error());
      return 0;
    }
    ended = *count < size;
    return *count;
  });
  if (!failure.empty())
    return std::unexpected(failure);
  return text;
}

Payload payload_from_text(IpcBodyType type, std::string text) {
  if (type == IpcBodyType::raw)
    return RawPayload{platform::Bytes(text.begin(), text.end())};
  return JsonPayload{text.empty() ? std::string("{}") : std::move(text)};
}

}  // namespace

void IpcChannel::handle(WebKitURISchemeRequest* request, const std::string& encoded_path) {
  const auto origin = header(request, "Origin");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
    HeaderList headers = cors_headers(origin);
    headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
    headers.emplace_back(
        "Access-Control-Allow-Headers",
        header(request, "Access-Control-Request-Headers").value_or("Content-Type"));
    headers.emplace_back("Access-Control-Max-Age", "600");
    finish_scheme_request(request, 204, "text/plain", "", headers);
    return;
  }
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    answer(request, origin, error_reply("commands are called with POST"));
    return;
  }
  const auto content_type = header(request, "Content-Type");
  record_call_for_tests(content_type);
  // Only the page API's calls are read: no header can tell a Blob from the body it claims to be,
  // and reading a Blob's body ends the program (call_key.hpp).
  if (!call_key_matches(header(request, kCallKeyHeader), call_key_)) {
    answer(request, origin, error_reply(std::string(kCallWithoutKeyText)));
    return;
  }
  auto command = command_from_ipc_path(encoded_path);
  if (!command) {
    answer(request, origin, error_reply(command.error()));
    return;
  }
  // Decided from the headers alone: see ipc_body_type.hpp for the bodies that must never
  // reach webkit_uri_scheme_request_get_http_body.
  const auto body_type = ipc_body_type(content_type);
  if (!body_type) {
    answer(request, origin, error_reply(body_type.error()));
    return;
  }
  // Who calls, and whether they may call this command, is settled from the headers: a call
  // that the access check refuses is answered before its body is touched or any room is made.
  std::shared_ptr<GtkShellWebview> webview =
      lookup_(webkit_uri_scheme_request_get_web_view(request));
  if (!webview) {
    answer(request, origin,
           error_reply("the call comes from a webview that this app does not know"));
    return;
  }
  const Caller caller = caller_of(*webview, origin);
  if (auto allowed = router_.check(*command, caller); !allowed) {
    answer(request, origin, error_reply(allowed.error()));
    return;
  }
  if (*body_type == IpcBodyType::bytes_piece) {
    handle_piece(request, origin);
    return;
  }
  auto call = std::make_unique<PendingCall>(PendingCall{
      .channel = this,
      .request = ref_gobject(request),
      .command = std::move(*command),
      .origin = origin,
      .body_type = *body_type,
      .binary_answers =
          header(request, "Accept").value_or("").find(kBytesAnswerType) != std::string::npos,
  });
  if (call->body_type == IpcBodyType::bytes_call) {
    if (auto transfer = header(request, kTransferHeader))
      call->sent_ahead = transfers_.take_incoming(transfer_owner(request, origin), *transfer);
  }
  call->body = adopt_gobject(webkit_uri_scheme_request_get_http_body(request));
  if (!call->body) {
    call->payload = JsonPayload{"{}"};
    deliver(std::move(call));
    return;
  }
  if (call->body_type != IpcBodyType::bytes_call) {
    bool ended = false;
    auto head = read_stream_head(call->body.get(), kTextReadOnLoop, ended);
    if (!head) {
      call->read_error = std::move(head.error());
      g_input_stream_close(call->body.get(), nullptr, nullptr);
      finish_unread(std::move(call));
      return;
    }
    if (ended) {
      g_input_stream_close(call->body.get(), nullptr, nullptr);
      call->payload = payload_from_text(call->body_type, std::move(*head));
      deliver(std::move(call));
      return;
    }
    call->head = std::move(*head);
  }
  // The body is read on a thread of GIO's pool, so that a large one never holds up the main
  // loop; the call continues on the main thread once it is read.
  auto task = adopt_gobject(g_task_new(nullptr, nullptr, &IpcChannel::on_body_read, call.get()));
  g_task_set_task_data(task.get(), call.release(), nullptr);
  g_task_run_in_thread(task.get(), &IpcChannel::read_body);
}

void IpcChannel::read_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* call = static_cast<PendingCall*>(data);
  if (call->body_type == IpcBodyType::bytes_call) {
    // The preamble's claims are checked before any room is made for them, and the call's text
    // and bytes are counted against the ceiling before room is made for the bytes.
    auto preamble = read_bytes_call_preamble(call->body.get());
    std::expected<std::string, std::string> text = std::unexpected(std::string());
    if (!preamble) {
      call->read_error = std::move(preamble.error());
    } else if (auto refusal = refuse_bytes_call(*preamble, call->sent_ahead.get())) {
      call->refusal = std::move(*refusal);
    } else if (text = read_bytes_call_text(call->body.get(), *preamble); !text) {
      call->read_error = std::move(text.error());
    } else if (auto held = call->channel->transfers_.hold(text->size() + preamble->byte_count);
               !held) {
      call->refusal = std::move(held.error());
    } else {
      call->held = std::move(*held);
      auto bytes = read_bytes_call_bytes(call->body.get(), *preamble, std::move(call->sent_ahead));
      if (bytes) {
        call->payload = JsonPayload{.text = std::move(*text), .bytes = std::move(*bytes)};
      } else {
        call->read_error = std::move(bytes.error());
      }
    }
    g_input_stream_close(call->body.get(), nullptr, nullptr);
    g_task_return_boolean(task, TRUE);
    return;
  }
  auto text = read_whole_stream(call->body.get(), std::move(call->head));
  g_input_stream_close(call->body.get(), nullptr, nullptr);
  if (!text) {
    call->read_error = std::move(text.error());
  } else {
    call->payload = payload_from_text(call->body_type, std::move(*text));
  }
  g_task_return_boolean(task, TRUE);
}

void IpcChannel::on_body_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  if (!call->read_error.empty() || !call->refusal.empty()) {
    finish_unread(std::move(call));
    return;
  }
  call->channel->deliver(std::move(call));
}

void IpcChannel::finish_unread(std::unique_ptr<PendingCall> call) {
  answer(
      call->request.get(), call->origin,
      error_reply(call->refusal.empty() ? "the request body could not be read: " + call->read_error
                                        : call->refusal));
}

void IpcChannel::deliver(std::unique_ptr<PendingCall> call) {
  call->body.reset();
  WebKitURISchemeRequest* request = call->request.get();
  AnswerTransfers transfers;
  if (call->binary_answers) {
    transfers = AnswerTransfers{&transfers_, transfer_owner(request, call->origin)};
  }
  auto responder = std::make_unique<SchemeResponder>(request, call->origin, app_->event_loop,
                                                     std::move(transfers), std::move(call->held));
  std::shared_ptr<GtkShellWebview> webview =
      lookup_(webkit_uri_scheme_request_get_web_view(request));
  if (!webview) {
    responder->respond(error_reply("the call comes from a webview that this app does not know"));
    return;
  }
  const Caller caller = caller_of(*webview, call->origin);
  router_.route(InvokeRequest(std::move(call->command), std::move(call->payload), app_, webview,
                              std::move(responder)),
                caller);
}

}  // namespace zerovo::shell::gtk
