// The page process: a web view's page laid out and painted away from the client, so that no
// page can stop, crash or exhaust the client. It reads its requests from the socket it was
// given (descriptor 3), answers each in order (see WebPageProtocol.h), and exits when the
// socket closes. It opens its fonts first, then gives up what it does not need.
#include "UIImage.h"
#include "WebLayout.h"
#include "WebPageProtocol.h"
#include "WebPageSandbox.h"

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kSocket = 3;
// A painting holds at most this many pixels (a few screens at scale 2).
constexpr double kMaxPaintPixels = 8e6;

Json rectJson(CGRect r) { return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

class PageServer {
public:
    PageServer() {
        m_layout.setImageRequest([this](const std::string& url) { m_asked.push_back(url); });
    }

    void serve() {
        for (;;) {
            auto message = WebPageReceive(kSocket);
            if (!message) return;
            const Json& h = message->head;
            const std::string op = h.value("op", "");
            bool sent;
            if (op == "load") sent = load(h, message->data);
            else if (op == "resize") sent = relayout(h, h.value("width", 320.0), h.value("height", 480.0));
            else if (op == "image") sent = image(h, message->data);
            else if (op == "paint") sent = paint(h.value("paint", Json::object()));
            else if (op == "hit") sent = hit(h);
            else return; // not a request of this protocol
            if (!sent) return;
        }
    }

private:
    bool load(const Json& h, const std::string& data) {
        auto page = JSONParse(data);
        if (!page || !page->is_object()) return false;
        std::map<std::string, std::string> sheets;
        if (auto it = page->find("sheets"); it != page->end() && it->is_object())
            for (auto& [address, text] : it->items())
                if (text.is_string()) sheets[address] = text.get<std::string>();
        m_asked.clear();
        m_layout.setLocalFilesAllowed(false); // pictures come from the client, which decides
        m_layout.load(page->value("html", ""), h.value("base", ""), sheets);
        return relayout(h, h.value("width", 320.0), h.value("height", 480.0));
    }

    bool image(const Json& h, const std::string& pixels) {
        const int w = h.value("width", 0), ht = h.value("height", 0), stride = h.value("stride", 0);
        const double scale = h.value("scale", 1.0);
        if (w > 0 && ht > 0 && w <= 16384 && ht <= 16384 && stride >= w * 4 && pixels.size() >= size_t(stride) * size_t(ht) &&
            scale > 0 && scale <= 8) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht);
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
                cairo_surface_flush(s);
                unsigned char* to = cairo_image_surface_get_data(s);
                const int toStride = cairo_image_surface_get_stride(s);
                for (int y = 0; y < ht; ++y) std::memcpy(to + size_t(y) * size_t(toStride), pixels.data() + size_t(y) * size_t(stride), size_t(w) * 4);
                cairo_surface_mark_dirty(s);
                m_layout.provideImage(h.value("url", ""), make<UIImage>(s, scale));
            } else {
                cairo_surface_destroy(s);
            }
        }
        m_layout.setNeedsLayout();
        return relayout(h, m_width, m_height);
    }

    bool relayout(const Json& h, double width, double height) {
        m_width = std::clamp(width, 1.0, 10000.0);
        m_height = std::clamp(height, 1.0, 10000.0);
        CGSize size = m_layout.layout(m_width, m_height);
        Json links = Json::array();
        for (auto& l : m_layout.links()) {
            Json rects = Json::array();
            for (auto& r : l.rects) rects.push_back(rectJson(r));
            links.push_back({{"href", l.href}, {"text", l.text}, {"control", l.control}, {"rects", rects}, {"first", rectJson(l.firstLine)}});
        }
        const Json found = {{"text", m_layout.text("")}, {"lines", m_layout.lines()}, {"links", links}, {"images", m_asked}};
        m_asked.clear();
        Json answer = {{"op", "laidout"}, {"width", size.width}, {"height", size.height}};
        int fd = -1;
        if (auto p = h.find("paint"); p != h.end() && p->is_object()) answer["painted"] = painting(*p, fd);
        bool ok = WebPageSend(kSocket, answer, found.dump(-1, ' ', false, Json::error_handler_t::replace), fd);
        if (fd >= 0) close(fd);
        return ok;
    }

    // Paints the part of the page into a new memory file: its description, and the file.
    Json painting(const Json& p, int& fd) {
        const double scale = std::clamp(p.value("scale", 1.0), 0.25, 8.0);
        CGSize size = m_layout.size();
        double x = std::max(0.0, p.value("x", 0.0)), y = std::max(0.0, p.value("y", 0.0));
        double w = std::min(p.value("width", 0.0), std::max(0.0, size.width - x));
        double h = std::min(p.value("height", 0.0), std::max(0.0, size.height - y));
        if (!(w > 0 && h > 0)) return Json::object();
        if (w * h * scale * scale > kMaxPaintPixels) h = std::floor(kMaxPaintPixels / (w * scale * scale));
        const int pw = int(std::ceil(w * scale)), ph = int(std::ceil(h * scale));
        if (pw <= 0 || ph <= 0) return Json::object();
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw);
        const size_t bytes = size_t(stride) * size_t(ph);
        fd = WebPageMemoryFile(bytes);
        if (fd < 0) return Json::object();
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            close(fd);
            fd = -1;
            return Json::object();
        }
        cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(map), CAIRO_FORMAT_ARGB32, pw, ph, stride);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -x, -y);
        m_layout.draw(cr, CGRectMake(x, y, w, h));
        cairo_destroy(cr);
        cairo_surface_finish(s);
        cairo_surface_destroy(s);
        munmap(map, bytes);
        // The client maps it while it shows it: the file may not shrink under it.
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        return {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"scale", scale}, {"pixelWidth", pw}, {"pixelHeight", ph}, {"stride", stride}};
    }

    bool paint(const Json& p) {
        int fd = -1;
        Json answer = {{"op", "painted"}, {"painted", painting(p, fd)}};
        bool ok = WebPageSend(kSocket, answer, {}, fd);
        if (fd >= 0) close(fd);
        return ok;
    }

    bool hit(const Json& h) {
        CGPoint p = CGPointMake(h.value("x", 0.0), h.value("y", 0.0));
        return WebPageSend(kSocket, {{"op", "hit"}, {"node", m_layout.nodeAt(p)}, {"control", m_layout.controlAt(p)}, {"link", m_layout.linkAt(p)}});
    }

    WebLayout m_layout;
    std::vector<std::string> m_asked; // pictures the page asked for since the last answer
    double m_width = 320, m_height = 480;
};

// Opens fontconfig and the faces pages use most, lays out and paints a small page once (the
// default style sheet, the measuring context), all before the files are closed to it.
void warmUp() {
    WebLayout warm;
    warm.load("<html><body><p style=\"font-family:serif\">晴屿 Weather 天气 <b>粗</b> <i>斜</i></p><p>正文 text 1234</p></body></html>", "", {});
    warm.layout(320, 480);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(s);
    warm.draw(cr, CGRectMake(0, 0, 64, 64));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

} // namespace

int main() {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives its view's process
    signal(SIGPIPE, SIG_IGN);
    if (getppid() == 1) _exit(0);
    warmUp();
    std::string locked = WebPageSandbox::lockDown();
    if (!WebPageSend(kSocket, {{"op", "ready"}, {"sandbox", locked}, {"pid", getpid()}})) _exit(1);
    PageServer().serve();
    // The socket closed: the view is gone. Nothing to flush or free.
    _exit(0);
}
