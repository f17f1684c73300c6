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
// default style sheet, the measuring context), all before the files are closed to it.
void warmUp() {
    WebLayout warm;
    warm.load("<html><body><p style=\"font-family:serif\">晴 多云 Weather 天气 <b>粗</b> <i>斜</i></p><p>正文 text 1234</p></body></html>", "", {});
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
    WebPageServer server(kSocket);
    NSLogSetSink([&server](const std::string& line) { server.addLog(line); });
    server.serve();
    // The socket closed: the view is gone. Nothing to flush or free.
    _exit(0);
}
