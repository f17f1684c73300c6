#pragma once
// The messages between a web view and its page process. Each message is one datagram of a
// SOCK_SEQPACKET socket pair holding a small JSON object (its "op" names it); bulk data (a
// page's markup and style sheets, a picture's pixels, what a layout found, a painted part of
// the page) travels beside it in memory files whose descriptors ride along (SCM_RIGHTS), so
// no datagram is big; data that fits the datagram's bound with its head follows the head in
// it instead.
//
// Web view -> page process, each answered by exactly one message, in order. Every request
// may carry "now" (the view's run-loop clock: the page's timers due by then run first) and
// "paint" {x, y, width, height, scale, held} (the part of the page, in page points, to paint
// after a layout, its pixels per point, and the painting the view holds):
//   parse  {base, scripts, width, height} + the markup: "parsed" + data {resources: [{url,
//          sheet}]} when it has src scripts or linked style sheets for the view to fetch, else
//          it runs and is laid out at once and answers "laidout"
//   run    {width, height} + data {texts: [text or null, one for each resource]}: "laidout"
//   layout, resize {width, height}      image {url, width, height, stride, scale} + ARGB32
//          pixels: "laidout" (laid out again where the tree or the size changed)
//   eval   + the script: "result" + data {result}
//   hit    {x, y, click}: "hit" {node, control, link} + data {form} (the click's listeners ran
//          first, then the control's form is read)
//   tick   the clock only: "ticked"
//   paint  {paint}: "painted" {painted}
// Answers other than "painted" carry {seq (counting the process's answers), next (when its
// next timer is due), changed (the tree changed since it was laid out), navigate (a location
// the page assigned)} and data {logs (lines the page logged), page {title, text, images,
// anchors} (when the tree changed since the last answer)}; "laidout" adds {width, height,
// painted} and data found {text, lines, links, forms (by control: fields, action, method),
// images (the addresses it asks for)}. painted is {x, y, width, height, scale, pixelWidth,
// pixelHeight, stride, id}: its pixels (ARGB32 rows of `stride` bytes) are the message's file,
// or, for the part the view holds, written into that file with "damage" naming the changed
// rectangles (page points).
// Page process -> web view, unasked: "ready" once its fonts are open and it is locked down.
// Paintings go into a few memory files the page process keeps and paints into again once the
// view shows a later painting ("shown" in a paint request: the id of the painting the view
// shows); the first comes from the view at the start, as descriptor 4, so that its pages are
// made before the first page (the page process writes them before it is ready; the view maps
// them while the first page is laid out).
#include "Json.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

struct WebPageMessage {
    Json head;
    // The bytes of the data file that came along ("" when none).
    std::string data;
    // A painting's file, handed over open (mapped by the receiver; -1 when none).
    int fd = -1;
};

// Sends one message: `data` (when not empty) after the head in the datagram when both fit
// its bound, else in a sealed memory file; `file` (when not -1) as a second file that stays
// the caller's. The head says which came ("inline": the bytes after it, "data", "file"). False
// when the peer is gone or, with `noWait`, cannot take the message now.
bool WebPageSend(int socket, Json head, const std::string& data = {}, int file = -1, bool noWait = false);
// Waits for the next message; nullopt when the peer is gone or sent something malformed.
std::optional<WebPageMessage> WebPageReceive(int socket);
// A new memory file of `size` bytes (-1 on failure).
int WebPageMemoryFile(std::size_t size);

// The memory for a first painting: the visible part of a page on the tallest phone screen at
// scale 2 (640 x 1136 pixels).
constexpr std::size_t kWebPageFirstPainting = 640u * 1136u * 4u;

// A memory file of paintings, mapped read only, known by its inode.
struct WebPageMapping {
    dev_t device = 0;
    ino_t inode = 0;
    void* map = nullptr;
    std::size_t bytes = 0;
    WebPageMapping() = default;
    WebPageMapping(const WebPageMapping&) = delete;
    WebPageMapping& operator=(const WebPageMapping&) = delete;
    ~WebPageMapping();
};
// Maps the whole file for reading when it is sealed against shrinking. Null on failure.
std::shared_ptr<WebPageMapping> WebPageMapForReading(int fd);
