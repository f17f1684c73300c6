// Measuring texts that frames have drawn keeps nothing of its own: a size is worked out with
// the fonts and glyph metrics drawing made, not with a second set of fonts that would hold
// every glyph's metrics again for as long as the program runs.
#include "CGContext.h"
#include "LiveHeap.h"
#include "ScreenTest.h"
#include "UIFont.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"

#include <string>
#include <vector>

namespace {

// Lines of ten different Chinese characters, none of them in another line.
std::vector<std::string> distinctLines(int count) {
    std::vector<std::string> lines;
    char32_t c = 0x5200;
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int k = 0; k < 10; ++k, c += 3) {
            line += char(0xE0 | (c >> 12));
            line += char(0x80 | ((c >> 6) & 0x3F));
            line += char(0x80 | (c & 0x3F));
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ScreenTest, MeasuringDrawnTextsAddsNothingToTheHeap) {
    UIScreen::configure(568, 2);
    // Sizes no other test uses, so that their fonts are new here.
    std::vector<Ref<UIFont>> fonts = {UIFont::systemFontOfSize(13.25), UIFont::boldSystemFontOfSize(15.75)};
    const auto lines = distinctLines(20);
    std::vector<CGSize> drawn;
    UIGraphicsBeginImageContextWithOptions({320, 40}, false, 2);
    for (auto& f : fonts)
        for (auto& l : lines) drawn.push_back(drawAtPoint_withFont(l, {0, 0}, f.get()));
    UIGraphicsEndImageContext();
    // One round first: pango's per-context caches of the measuring context fill once.
    sizeWithFont(lines[0], fonts[0].get());

    const std::size_t before = liveHeapBytes();
    std::vector<CGSize> measured;
    for (auto& f : fonts)
        for (auto& l : lines) measured.push_back(sizeWithFont(l, f.get()));
    const std::size_t after = liveHeapBytes();
    // Fonts of their own, with the metrics of 400 glyphs, would be tens of kilobytes.
    EXPECT_LT(after, before + 8192) << double(after) - double(before) << " bytes more";
    ASSERT_EQ(measured.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(measured[i].width, drawn[i].width) << i;
        EXPECT_EQ(measured[i].height, drawn[i].height) << i;
    }
}

} // namespace
