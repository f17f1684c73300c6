// A page program that speaks the page protocol wrongly, on purpose: what the web view does
// when its page process is compromised or broken. Started like the page program (its socket
// is descriptor 3), with how to misbehave as its last argument:
//   wrong-ready      a ready message whose op is a number
//   wrong-seq        answers whose seq is a text
//   wrong-title      answers whose page title is a number
//   wrong-painted    a ready message, then a painted answer whose id is a text
//   never-ready      says nothing at all
//   ready-twice      says ready again and again
//   drop-eval        answers every request but an evaluation
//   sparse-painting  paints into a sealed, sparse 1 GiB file described as 32768 x 8192 pixels
//   short-file       a painting of the view's size in a file too small for it
//   many-images      one answer asking for 20,000 pictures
//   many-logs        one answer of 2,000,000 log lines
//   unasked          answers nobody asked for, as fast as it can
#include "Json.h"
#include "WebPageProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kSocket = 3;

void ready() {
    WebPageAnswer a;
    a.op = WebPageOp::Ready;
    a.pid = getpid();
    if (!WebPageSendAnswer(kSocket, a)) _exit(1);
}

// A sound answer to the request, as the page program would give for an empty page.
WebPageAnswer answerTo(const WebPageRequest& r, std::uint64_t seq) {
    WebPageAnswer a;
    a.seq = seq;
    switch (r.op) {
    case WebPageOp::Parse:
    case WebPageOp::Run:
    case WebPageOp::Layout:
    case WebPageOp::Resize:
    case WebPageOp::Image:
        a.op = WebPageOp::LaidOut;
        a.width = r.width.value_or(320);
        a.height = 100;
        a.found.emplace();
        a.found->text = "替身";
        a.page = WebPageState{"替身", "替身", {}, {}};
        break;
    case WebPageOp::Eval: a.op = WebPageOp::Result; break;
    case WebPageOp::Hit: a.op = WebPageOp::HitAnswer; break;
    case WebPageOp::Tick: a.op = WebPageOp::Ticked; break;
    case WebPageOp::Paint: a.op = WebPageOp::Painted; break;
    default: break;
    }
    return a;
}

// Sends the head of a sound laid-out answer with one field changed.
void sendChanged(const std::string& key, const Json& value, std::uint64_t seq) {
    Json head = {{"op", "laidout"}, {"seq", seq}, {"width", 320}, {"height", 100}};
    Json data = {{"found", {{"text", ""}, {"lines", Json::array()}, {"links", Json::array()}, {"forms", Json::object()}, {"images", Json::array()}}},
                 {"page", {{"title", ""}, {"text", ""}, {"images", Json::array()}, {"anchors", Json::array()}}}};
    if (key == "seq") head[key] = value;
    else if (key == "title") data["page"][key] = value;
    else if (key == "images") data["found"][key] = value;
    else data[key] = value;
    WebPageSend(kSocket, head, data.dump());
}

int sparseFile(std::size_t bytes) {
    int fd = memfd_create("stand-in", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) _exit(1);
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[argc - 1] : "";
    if (mode == "never-ready") {
        for (;;) pause();
    }
    if (mode == "wrong-ready") {
        WebPageSend(kSocket, {{"op", 5}});
        for (;;) pause();
    }
    ready();
    if (mode == "ready-twice")
        for (;;) {
            ready();
            usleep(20000);
        }
    if (mode == "wrong-painted") WebPageSend(kSocket, {{"op", "painted"}, {"painted", {{"id", "x"}}}});
    if (mode == "unasked")
        for (std::uint64_t seq = 1;; ++seq)
            if (!WebPageSendAnswer(kSocket, answerTo(WebPageRequest{}, seq))) _exit(0);
    std::uint64_t seq = 0;
    for (;;) {
        auto message = WebPageReceive(kSocket);
        if (!message) _exit(0);
        std::string error;
        auto request = WebPageDecodeRequest(*message, error);
        if (!request) _exit(2);
        ++seq;
        const bool page = request->op == WebPageOp::Parse;
        if (page && mode == "wrong-seq") {
            sendChanged("seq", "x", seq);
        } else if (page && mode == "wrong-title") {
            sendChanged("title", 7, seq);
        } else if (page && mode == "many-images") {
            Json images = Json::array();
            for (int i = 0; i < 20000; ++i) images.push_back("http://127.0.0.1:9/" + std::to_string(i) + ".png");
            sendChanged("images", images, seq);
        } else if (page && mode == "many-logs") {
            Json logs = Json::array();
            for (int i = 0; i < 2000000; ++i) logs.push_back("l");
            sendChanged("logs", logs, seq);
        } else if (request->op == WebPageOp::Eval && mode == "drop-eval") {
            continue;
        } else if (page && (mode == "sparse-painting" || mode == "short-file")) {
            WebPageAnswer a = answerTo(*request, seq);
            a.painted.present = true;
            a.painted.scale = 1;
            a.painted.id = 1;
            if (mode == "sparse-painting") {
                a.painted.width = 32768;
                a.painted.height = 8192;
                a.painted.pixelWidth = 32768;
                a.painted.pixelHeight = 8192;
            } else {
                a.painted.width = 320;
                a.painted.height = 100;
                a.painted.pixelWidth = 320;
                a.painted.pixelHeight = 100;
            }
            a.painted.stride = a.painted.pixelWidth * 4;
            const int fd = sparseFile(mode == "short-file" ? 4096 : std::size_t(1) << 30);
            WebPageSendAnswer(kSocket, a, fd);
            close(fd);
        } else {
            WebPageSendAnswer(kSocket, answerTo(*request, seq));
        }
    }
}
