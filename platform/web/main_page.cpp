// The page process: a web view's page parsed, run, laid out and painted away from the client,
// so that no page can stop, crash or exhaust the client. It reads its requests from the
// socket it was given (descriptor 3), answers each in order (see WebPageProtocol.h and
// WebPageServer.h), and exits when the socket closes. It opens its fonts first, then gives
// up what it does not need.
#include "NSLog.h"
#include "WebLayout.h"
#include "WebPageProtocol.h"
#include "WebPageSandbox.h"
#include "WebPageServer.h"

#include <cairo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kSocket = 3;

// Opens fontconfig and the faces pages use most, lays out and paints a small page once (the
// default style sheet, the measuring context), all before the files are closed to it. The
// page has the default style's text sizes and weights and is painted at the phone's scale,
// so that a first page finds its fonts loaded and their glyphs drawn at the sizes it shows.
void warmUp() {
    WebLayout warm;
    warm.load("<html><body><h1>标题</h1><h2>网页标题</h2><h3>小标题</h3>"
              "<p style=\"font-family:serif\">晴 多云 Weather 天气 <b>粗</b> <i>斜</i></p>"
              "<p>今天白天到夜间多云，有小雨；风力四到五级。<b>粗体</b>：正文 text 1234</p>"
              "<p><a href=\"#\">链接</a> <small>2013-03-01 10:00</small></p></body></html>",
              "", {});
    warm.layout(320, 480);
    const CGSize size = warm.size();
    const double scale = 2;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width * scale) + 1, int(size.height * scale) + 1);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    warm.draw(cr, CGRectMake(0, 0, size.width, size.height));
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
    WebPageServer server(kSocket);
    NSLogSetSink([&server](const std::string& line) { server.addLog(line); });
    server.serve();
    // The socket closed: the view is gone. Nothing to flush or free.
    _exit(0);
}
