#pragma once
// The command channel's binary bodies (the forms are described in shell/channel/binary_call.hpp):
// reading a call whose "bytes" argument travels as raw bytes, and answering with the answer's
// bytes as the body; large ones in pieces (binary_transfers.hpp). Neither copies the bytes:
// they are read straight into the buffer that the command receives, and the answer's buffer is
// sent from where it is.

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes.hpp"
#include "shell/channel/binary_call.hpp"
#include "shell/channel/invoke_request.hpp"
#include "shell/gtk/binary_transfers.hpp"
#include "shell/gtk/scheme_response.hpp"

namespace zerovo::shell::gtk {

// The header of a piece request and of an answer sent in pieces (see ipc_channel.cpp).
inline constexpr const char* kTransferHeader = "X-Zerovo-Transfer";

// The binary form of a call is read in three steps, each blocking (for a thread of GIO's pool):
// the preamble; the check of what it claims, before any room is made; the rest.
std::expected<BytesCallPreamble, std::string> read_bytes_call_preamble(GInputStream* body);

// The refusal of a call whose preamble claims more than a call may carry (kCallBytesLimit), or
// other bytes than the pieces sent ahead; nothing when the claims hold. (WebKit's stream of a
// body cannot tell its size before it is read: what the preamble claims is held against what
// arrives as it is read, and room is made only for that.)
std::optional<std::string> refuse_bytes_call(const BytesCallPreamble& preamble,
                                             const IncomingBytes* sent_ahead);

// The rest of the body after the preamble, in two steps: the JSON text of the other arguments,
// then the bytes (`sent_ahead` holds those that came in pieces before the call). Room is made
// only for what arrives.
std::expected<std::string, std::string> read_bytes_call_text(GInputStream* body,
                                                             const BytesCallPreamble& preamble);
std::expected<platform::Bytes, std::string> read_bytes_call_bytes(
    GInputStream* body, const BytesCallPreamble& preamble,
    std::shared_ptr<IncomingBytes> sent_ahead);

// Blocking: reads the piece of a call's bytes that starts at `offset` into its place. The body
// must hold the whole piece and nothing more.
std::expected<void, std::string> read_transfer_piece(GInputStream* body, IncomingBytes& transfer,
                                                     uint64_t offset);

// Finishes the request with a success whose bytes travel as the body (reply.bytes is set). A
// large answer sends its first piece and keeps the rest in the table for the page to fetch;
// past the table's ceiling the call is answered with its error instead.
void finish_with_bytes_answer(WebKitURISchemeRequest* request, CommandReply reply,
                              HeaderList headers, BinaryTransfers& transfers,
                              const TransferOwner& owner);

// Finishes the request with the piece of an answer's bytes at the offset.
void finish_with_answer_piece(WebKitURISchemeRequest* request,
                              std::shared_ptr<const platform::Bytes> bytes, uint64_t offset,
                              HeaderList headers);

}  // namespace zerovo::shell::gtk
