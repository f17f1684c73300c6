#pragma once
// The messages between a web view and its page process. Each message is one datagram of a
// SOCK_SEQPACKET socket pair holding a small JSON object (its "op" names it); bulk data (a
// page's markup and style sheets, a picture's pixels, what a layout found, a painted part of
// the page) travels beside it in memory files whose descriptors ride along (SCM_RIGHTS), so
// no datagram is big; data that fits the datagram's bound with its head follows the head in
// it instead.
//
// Web view -> page process, each answered by exactly one message, in order, except that an
// evaluation asked while the page is laid out for the request before it is answered at once,
// ahead of that layout (WebPageMayOvertake). Every request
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

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct WebPageMessage {
    Json head;
    // The bytes of the data file that came along ("" when none).
    std::string data;
    // A painting's file, handed over open (mapped by the receiver; -1 when none).
    int fd = -1;
};

// Sends one message: `data` (when not empty) after the head in the datagram when both fit
// its bound, else in a sealed memory file (or `dataFile`, one made by WebPageDataFile, in place
// of `data`); `file` (when not -1) as a second file; both files stay the caller's. The head
// says which came ("inline": the bytes after it, "data", "file"). False when the peer is gone
// or, with `noWait`, cannot take the message now.
bool WebPageSend(int socket, Json head, const std::string& data = {}, int file = -1, bool noWait = false, int dataFile = -1);
// Waits for the next message; nullopt when the peer is gone or sent something malformed.
std::optional<WebPageMessage> WebPageReceive(int socket);
// A new memory file of `size` bytes (-1 on failure).
int WebPageMemoryFile(std::size_t size);
// A memory file holding `bytes`, sealed so that the receiver reads what was written (-1 on
// failure). `write` (when given) writes them at their offsets instead, so that the bytes are
// never held whole in memory first.
int WebPageDataFile(std::size_t size, const std::function<bool(int fd)>& write);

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
// Maps the file's first `bytes` bytes (0: the whole file) for reading when it is sealed against
// shrinking and holds them. Null on failure.
std::shared_ptr<WebPageMapping> WebPageMapForReading(int fd, std::size_t bytes = 0);

// ---- Typed messages ----
// Every field the two sides exchange, with its bounds. The encoders below are the only
// writers of a message and the decoders its only readers: a decoder checks each field's
// presence, type and range and answers an error (never throws); an answer that breaks a
// bound is not this protocol, and its process is stopped.
namespace WebPageBounds {
constexpr std::uint64_t kMaxCount = std::uint64_t(1) << 53; // seq, ids, nodes: exact in a double
constexpr double kMaxPoint = 1e7;                           // a page's size or a position, in points
constexpr double kMaxScale = 8;
constexpr int kMaxPixels = 32768;     // a painting's side
constexpr std::size_t kLogLines = 64; // per answer
constexpr std::size_t kLogLine = 1024;
constexpr std::size_t kImages = 512;   // picture addresses per answer
constexpr std::size_t kAddress = 16384; // bytes of an address (the head holds one)
constexpr int kImageSide = 16384;       // pixels of a picture's side
constexpr std::size_t kImageBytes = 64u << 20;
constexpr std::size_t kLinks = 4096;
constexpr std::size_t kRects = 4096; // of one link
constexpr std::size_t kLines = 100000;
constexpr std::size_t kFields = 1024; // of one form
constexpr std::size_t kForms = 1024;
constexpr std::size_t kDamage = 4096;
constexpr std::size_t kResources = 512;
constexpr std::size_t kAnswerData = 32u << 20; // the data of one answer
// Processor seconds one entry of a page's scripts may take: a request that runs scripts gets
// this on top of its own budget.
constexpr double kScriptSeconds = 1.0;
} // namespace WebPageBounds

enum class WebPageOp {
    // requests
    Parse, Run, Layout, Resize, Image, Eval, Hit, Tick, Paint,
    // answers
    Ready, Parsed, LaidOut, Result, HitAnswer, Ticked, Painted,
};

struct WebPageRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// A part of the page to paint: page points, pixels per point, and the paintings the view
// holds (to write into again), shows and has given up.
struct WebPagePaintPart {
    double x = 0, y = 0, width = 0, height = 0, scale = 1;
    std::uint64_t held = 0, shown = 0, released = 0;
};

struct WebPagePainted {
    bool present = false; // false: nothing was painted
    double x = 0, y = 0, width = 0, height = 0, scale = 1;
    int pixelWidth = 0, pixelHeight = 0, stride = 0;
    std::uint64_t id = 0;
    // Written into the painting held: the rectangles that changed (page points).
    std::optional<std::vector<WebPageRect>> damage;
};

struct WebPageLink {
    std::string href, text;
    std::uint64_t control = 0;
    std::vector<WebPageRect> rects;
    WebPageRect first;
};

// What a submit button sends; `inForm` false: a button outside a form (it sends nothing).
struct WebPageForm {
    bool inForm = false;
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<std::string> action, method;
};

struct WebPageFound {
    std::string text;
    std::vector<std::string> lines;
    std::vector<WebPageLink> links;
    std::map<std::uint64_t, WebPageForm> forms; // by control
    std::vector<std::string> images;           // the addresses it asks for
};

struct WebPageState {
    std::string title, text;
    std::vector<std::string> images, anchors;
};

struct WebPageResource {
    std::string url;
    bool sheet = false;
};

struct WebPageRequest {
    WebPageOp op = WebPageOp::Tick;
    std::optional<double> now;
    std::optional<bool> scripts;
    std::optional<double> width, height; // the view's size
    std::string base;                    // parse
    std::optional<WebPagePaintPart> paint;
    // image: the picture's address, pixel size, row bytes and scale; its pixels are `body`
    std::string url;
    int pixelWidth = 0, pixelHeight = 0, stride = 0;
    double scale = 1;
    // hit
    double x = 0, y = 0;
    bool click = false;
    // run: the fetched texts, one for each resource (nothing: it failed)
    std::vector<std::optional<std::string>> texts;
    // parse: the markup; eval: the script; image: the pixels
    std::string body;
    // image: the pixels in a file of WebPageDataFile's instead (-1: in `body`); the caller's
    int bodyFile = -1;
};

struct WebPageAnswer {
    WebPageOp op = WebPageOp::Ticked;
    // ready
    std::string sandbox;
    long pid = 0;
    // every answer but ready and painted
    std::uint64_t seq = 0;
    std::optional<double> next;
    bool changed = false;
    std::optional<std::string> navigate;
    std::vector<std::string> logs;
    std::optional<WebPageState> page;
    // laid out (width, height: the page's size)
    double width = 0, height = 0;
    std::optional<WebPageFound> found;
    WebPagePainted painted; // laid out, painted
    // parsed
    std::vector<WebPageResource> resources;
    // result
    std::string result;
    // hit: the node, control and link under the point; a control's form when it is a submit
    // button
    std::uint64_t node = 0, control = 0;
    std::string link;
    std::optional<WebPageForm> form;
    // A painting's file, handed over open (-1 when none); closed by its holder.
    int fd = -1;
};

// Sends a request (false when the peer is gone or, with `noWait`, cannot take it now).
bool WebPageSendRequest(int socket, const WebPageRequest& request, bool noWait = false);
// Sends an answer with a painting's file (-1: none) that stays the caller's. Lists over their
// bounds are cut to them, and texts to theirs, so that a sound page never breaks one.
bool WebPageSendAnswer(int socket, const WebPageAnswer& answer, int file = -1);
// The message decoded, or why it is not one of this protocol (the message's file, when it
// had one, moves to the answer; on an error it is closed).
std::optional<WebPageRequest> WebPageDecodeRequest(WebPageMessage& message, std::string& error);
std::optional<WebPageAnswer> WebPageDecodeAnswer(WebPageMessage& message, std::string& error);
// Whether the answer is the one a request of this operation gets.
bool WebPageAnswers(WebPageOp request, const WebPageAnswer& answer);
// Whether the answer to `request` may come ahead of the answer to `ahead`, the request asked
// before it and not answered yet: the page process answers an evaluation while it lays the
// page out for a request that does (parse, run, layout, resize, image).
bool WebPageMayOvertake(WebPageOp ahead, WebPageOp request);
