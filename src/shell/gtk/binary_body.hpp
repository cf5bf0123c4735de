#pragma once
// The command channel's binary bodies (the forms are described in shell/channel/binary_call.hpp):
// reading a call whose "bytes" argument travels as raw bytes, and answering with the answer's
// bytes as the body; large ones in pieces (binary_transfers.hpp). Neither copies the bytes:
// they are read straight into the buffer that the command receives, and the answer's buffer is
// sent from where it is.

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

#include "shell/channel/invoke_request.hpp"
#include "shell/gtk/binary_transfers.hpp"
#include "shell/gtk/scheme_response.hpp"

namespace zerovo::shell::gtk {

// The header of a piece request and of an answer sent in pieces (see ipc_channel.cpp).
inline constexpr const char* kTransferHeader = "X-Zerovo-Transfer";

// Blocking: for a thread of GIO's pool. The payload holds the JSON text of the other arguments
// and the bytes beside it; `sent_ahead` holds the bytes that came in pieces before the call.
std::expected<JsonPayload, std::string> read_bytes_call(GInputStream* body,
                                                        std::shared_ptr<IncomingBytes> sent_ahead);

// Blocking: reads the piece of a call's bytes that starts at `offset` into its place. The body
// must hold the whole piece and nothing more.
std::expected<void, std::string> read_transfer_piece(GInputStream* body, IncomingBytes& transfer,
                                                     uint64_t offset);

// Finishes the request with a success whose bytes travel as the body (reply.bytes is set). A
// large answer sends its first piece and keeps the rest in the table for the page to fetch.
void finish_with_bytes_answer(WebKitURISchemeRequest* request, CommandReply reply,
                              HeaderList headers, BinaryTransfers& transfers,
                              const TransferOwner& owner);

// Finishes the request with the piece of an answer's bytes at the offset.
void finish_with_answer_piece(WebKitURISchemeRequest* request,
                              std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t offset,
                              HeaderList headers);

}  // namespace zerovo::shell::gtk
