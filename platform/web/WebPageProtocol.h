#pragma once
// The messages between a web view and its page process. Each message is one datagram of a
// SOCK_SEQPACKET socket pair holding a small JSON object (its "op" names it); bulk data (a
// page's markup and style sheets, a picture's pixels, what a layout found, a painted part of
// the page) travels beside it in memory files whose descriptors ride along (SCM_RIGHTS), so
// no datagram is big.
//
// Web view -> page process, each answered by exactly one message, in order:
//   load   {base, local, width, height, paint} + data {"html", "sheets": {address: text}}
//   resize {width, height, paint}      image {url, width, height, scale} + ARGB32 pixels
//   paint  {paint}                      hit {x, y}
// where paint is {x, y, width, height, scale}: the part of the page (page points) to paint and
// its pixels per point. load, resize and image answer "laidout" {width, height, images (the
// addresses the page asks for), painted} + data {text, lines, links}; paint answers
// "painted" {painted}; hit answers "hit" {node, control, link}. painted is {x, y, width,
// height, scale, pixelWidth, pixelHeight, stride}, its pixels (ARGB32 rows of `stride` bytes)
// the message's file.
// Page process -> web view, unasked: "ready" once its fonts are open and it is locked down.
#include "Json.h"

#include <optional>
#include <string>

struct WebPageMessage {
    Json head;
    // The bytes of the data file that came along ("" when none).
    std::string data;
    // A painting's file, handed over open (mapped by the receiver; -1 when none).
    int fd = -1;
};

// Sends one message: `data` (when not empty) in a sealed memory file, `file` (when not -1) as
// a second file that stays the caller's. The head says which came ("data", "file"). False
// when the peer is gone or, with `noWait`, cannot take the message now.
bool WebPageSend(int socket, Json head, const std::string& data = {}, int file = -1, bool noWait = false);
// Waits for the next message; nullopt when the peer is gone or sent something malformed.
std::optional<WebPageMessage> WebPageReceive(int socket);
// A new memory file of `size` bytes (-1 on failure).
int WebPageMemoryFile(std::size_t size);
