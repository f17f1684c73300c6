// The page process: a web view's page parsed, run, laid out and painted away from the client,
// so that no page can stop, crash or exhaust the client. It reads its requests from the
// socket it was given (descriptor 3), answers each in order, an evaluation asked while a
// page is laid out ahead of that layout (see WebPageProtocol.h and WebPageServer.h), and
// exits when the socket closes. It opens its fonts first, then gives
// up what it does not need: files beyond its fonts' from the start, the rest once its fonts
// are open (see WebPageSandbox.h).
#include "NSLog.h"
#include "WebLayout.h"
#include "WebPageProtocol.h"
#include "WebPageSandbox.h"
#include "WebPageServer.h"

#include <cairo.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#if defined(WEB_PAGE_PROBE)
// Tests build a copy of this program that runs code of theirs once it is locked down, in
// place of serving pages (the shipped program has none).
#include WEB_PAGE_PROBE
#endif

namespace {

constexpr int kSocket = 3;
constexpr int kFirstPainting = 4;
constexpr size_t kMaxWarmUpText = 64u << 10; // the memory file for the first painting, when the view made one

// The characters pages show most: the commonest of Chinese text (the app adds its own, see
// warmUp).
constexpr const char* kCommonText =
    "的一是了不在有人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民"
    "得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那"
    "社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已"
    "通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几"
    "九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收"
    "证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温"
    "传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般"
    "史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆"
    "包火住调满县局照参红细引听该铁价严龙飞";
// Opens fontconfig and the faces pages use most, lays out and paints a page once (the default
// style sheet, the measuring context), all before the files are closed to it. The page has
// the text sizes and weights of the default style and of the app's own pages, with the
// characters pages show most and those the app names (`appText`, AppIdentity::warmUpText),
// and is painted a screen at a time at the phone's scale, so that a first page finds its
// fonts loaded and most of its glyphs measured and drawn at the sizes it shows them.
void warmUp(const std::string& appText) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string common; // (the sanitizers' builds are for tests: their pages start sooner without)
#else
    const std::string common = kCommonText;
#endif
    const std::string latin = "Text Aa 0123456789 :;,.-/%°℃";
    const std::string all = common + appText + latin, few = appText + latin;
    WebLayout warm;
    warm.load("<html><body style=\"margin:0\"><p>" + all + "</p><div style=\"font-family:sans-serif\"><p>" + all + "</p><p><b>" + few +
                  "</b></p></div><p><b>" + few + "</b></p><h1>" + few + "</h1><h2>" + few + "</h2><h3>" + latin + "</h3><p><small>" + latin +
                  "</small></p><p style=\"font-size:12px\">" + latin + "</p><p style=\"font-size:20px\"><b>" + few +
                  "</b></p><p style=\"font-family:serif\">" + latin + " <i>" + latin + "</i></p><p><a href=\"#\">" + latin + "</a></p></body></html>",
              "", {});
    const double width = 320, height = 460, scale = 2;
    warm.layout(width, height);
    const CGSize size = warm.size();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width * scale), int(height * scale));
    for (double y = 0; y < size.height; y += height) {
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, 0, -y);
        warm.draw(cr, CGRectMake(0, y, width, height));
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
}

} // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives its view's process
    signal(SIGPIPE, SIG_IGN);
    // The view's process names itself: if it ended before the line above, this one was
    // handed to another (init, or a subreaper that may live on) and ends now.
    const long parent = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (parent > 0 ? getppid() != pid_t(parent) : getppid() == 1) _exit(0);
    // Before any thread is made (the rule binds the thread that sets it and those it makes).
    std::string locked = WebPageSandbox::restrictFiles();
    // What the warm-up freed stays this process's, so that the first page does not fault its
    // heap in again page by page (the rlimit still bounds the whole).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // One heap for both threads (the layout's is the other): the layout finds what the
    // warm-up freed, and the address space stays within the process's limit.
    mallopt(M_ARENA_MAX, 1);
    warmUp(argc > 2 ? std::string(argv[2]).substr(0, kMaxWarmUpText) : std::string());
    locked = WebPageSandbox::lockDown();
#if defined(WEB_PAGE_PROBE)
    _exit(webPageProbe(kSocket, pid_t(parent), locked));
#endif
    WebPageServer server(kSocket);
    server.prepareScript();
    if (fcntl(kFirstPainting, F_GETFD) >= 0) server.adoptBuffer(kFirstPainting);
    WebPageAnswer ready;
    ready.op = WebPageOp::Ready;
    ready.sandbox = locked;
    ready.pid = getpid();
    if (!WebPageSendAnswer(kSocket, ready)) _exit(1);
    NSLogSetSink([&server](const std::string& line) { server.addLog(line); });
    server.serve();
    // The socket closed: the view is gone. Nothing to flush or free.
    _exit(0);
}
