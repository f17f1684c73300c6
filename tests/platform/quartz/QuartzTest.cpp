// Drawing, text layout, image decoding and packaged image lookup.
#include "BadPictures.h"
#include "CGContext.h"
#include "PixelBuffers.h"
#include "RunLoop.h"
#include "UIImage.h"
#include "ThreadCpuTime.h"
#include "UIStringDrawing.h"

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

Ref<UIImage> solid(CGSize size, CGFloat scale, unsigned rgb, const std::function<void(CGContext*)>& extra = nullptr) {
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    CGContext* c = UIGraphicsGetCurrentContext();
    c->setFillColorWithColor(UIColor::colorWithHex(rgb));
    c->fillRect(CGRectMake(0, 0, size.width, size.height));
    if (extra) extra(c);
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return img;
}

bool is(RGBA8 c, unsigned rgb, int tol = 8) {
    return std::abs(c.r - int((rgb >> 16) & 255)) <= tol && std::abs(c.g - int((rgb >> 8) & 255)) <= tol &&
           std::abs(c.b - int(rgb & 255)) <= tol;
}

// Counts the pixels of the rectangle darker than half grey.
int darkPixels(const UIImage* img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            RGBA8 p = img->pixelAt(x, y);
            n += p.a > 128 && p.r < 128;
        }
    return n;
}

TEST(TextLayout, MeasuresWrapsAndTruncates) {
    auto font = UIFont::systemFontOfSize(16);
    CGSize one = sizeWithFont("晴屿 Qingyu", font.get());
    EXPECT_GT(one.width, 60);
    EXPECT_NEAR(one.height, font->lineHeight(), 2);
    // A Chinese character is about one em wide in a font that has it (no fallback boxes).
    CGSize han = sizeWithFont("晴晴晴晴晴晴晴晴晴晴", font.get());
    EXPECT_NEAR(han.width, 160, 16);
    EXPECT_EQ(sizeWithFont("", font.get()).width, 0);

    std::string para = "多行文字会按词换行 and English words wrap at spaces when the line is full";
    CGSize wrapped = sizeWithFont_constrainedToSize_lineBreakMode(para, font.get(), {120, 1000}, NSLineBreakByWordWrapping);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GE(wrapped.height, 4 * font->lineHeight() - 1);
    // Bounded height: only whole lines that fit.
    CGSize cut = sizeWithFont_constrainedToSize_lineBreakMode(para, font.get(), {120, 2.5 * font->lineHeight()},
                                                               NSLineBreakByTruncatingTail);
    EXPECT_NEAR(cut.height, 2 * font->lineHeight(), 2);
    // One truncated line never exceeds its width.
    CGSize tail = sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(para, font.get(), {100, 100},
                                                                             NSLineBreakByTruncatingTail, 1);
    EXPECT_LE(tail.width, 100);
    EXPECT_NEAR(tail.height, font->lineHeight(), 2);
}

// A wrapped line breaks before a temperature range or a weather word, not inside it.
TEST(TextLayout, RangesAndWeatherWordsStayOnOneLine) {
    auto font = UIFont::systemFontOfSize(16);
    const double line = sizeWithFont("晴", font.get()).height;
    struct Case {
        const char* text;
        const char* fitsFirst; // what the first line may hold, just
        const char* secondLine;
    } cases[] = {
        {"气温4～6℃", "气温4～", "4～6℃"},
        {"小雨转中雨", "小雨转中", "中雨"},
        {"多云 -3～2℃", "多云 -3～", "-3～2℃"},
        {"东北风3-4级", "东北风3-", "3-4级"},
    };
    for (const auto& c : cases) {
        double width = sizeWithFont(c.fitsFirst, font.get()).width + 1;
        CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(c.text, font.get(), {width, 1000}, NSLineBreakByWordWrapping);
        EXPECT_NEAR(s.height, 2 * line, 1) << c.text;
        // The widest line is the first one, now shorter: what was split moved down whole.
        EXPECT_LT(s.width, width - 1) << c.text;
        EXPECT_GE(s.width + 1, sizeWithFont(c.secondLine, font.get()).width) << c.text;
    }
    // Other Chinese text still wraps between any two characters.
    double narrow = sizeWithFont("晴屿晴", font.get()).width + 1;
    EXPECT_NEAR(sizeWithFont_constrainedToSize_lineBreakMode("晴屿晴屿晴屿", font.get(), {narrow, 1000}, NSLineBreakByWordWrapping).height,
                2 * line, 1);
}

TEST(TextLayout, DrawsAlignedTextInsideItsRectangle) {
    auto font = UIFont::fontWithName_size("Helvetica-Bold", 14);
    EXPECT_TRUE(font->isBold());
    for (auto align : {NSTextAlignmentLeft, NSTextAlignmentRight}) {
        auto img = solid({200, 30}, 1, 0xffffff, [&](CGContext* c) {
            c->setFillColorWithColor(UIColor::blackColor());
            drawInRect_withFont_lineBreakMode_alignment("右对齐 OK", CGRectMake(0, 5, 200, 20), font.get(),
                                                        NSLineBreakByClipping, align, 1);
        });
        int left = darkPixels(img.get(), 0, 0, 100, 30), right = darkPixels(img.get(), 100, 0, 200, 30);
        if (align == NSTextAlignmentLeft) {
            EXPECT_GT(left, 50);
            EXPECT_EQ(right, 0);
        } else {
            EXPECT_EQ(left, 0);
            EXPECT_GT(right, 50);
        }
    }
}

// A single line is laid out once for drawing: the size it gives is the measured one, at
// every scale, for texts of one font and of fallback fonts, shortened, clipped and whole.
TEST(TextLayout, OneLineDrawnMeasuresAsMeasured) {
    struct Case {
        const char* text;
        const char* font;
        double size;
        NSLineBreakMode mode;
        double width;
    } cases[] = {
        {"福州 晴转多云 26°/18° 第123帧", "Helvetica", 14, NSLineBreakByTruncatingTail, 180},
        {"00:42 / 03:15", "Helvetica-Bold", 12, NSLineBreakByClipping, 60},
        {"Typhoon 海葵 WNW 25 km/h", "Helvetica", 17, NSLineBreakByTruncatingMiddle, 120},
        {"4～6℃", "Helvetica", 13, NSLineBreakByTruncatingHead, 400},
        {"雷阵雨转中到大雨", "Helvetica", 22.5, NSLineBreakByTruncatingTail, 100},
    };
    for (double scale : {1.0, 2.0})
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(scale));
            auto font = UIFont::fontWithName_size(c.font, c.size);
            const CGSize box{c.width, 40};
            TextLayout measured, drawn;
            const CGSize m = measured.measure(c.text, font.get(), box, c.mode, 1);
            UIGraphicsBeginImageContextWithOptions(box, false, scale);
            const CGSize d = drawn.drawnSize(c.text, box, font.get(), c.mode, NSTextAlignmentLeft, 1);
            // The layout made for the size is the one the drawing uses, in any height.
            drawn.drawInRect(c.text, CGRectMake(0, 10, box.width, 30), font.get(), c.mode, NSTextAlignmentLeft, 1);
            UIGraphicsEndImageContext();
            EXPECT_EQ(d.height, m.height);
            EXPECT_EQ(drawn.layoutsMade(), 1);
        }
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A megabyte of text in a box of a few lines: laid out only as far as the box shows, so it
// measures and draws as its visible part does, in milliseconds rather than seconds.
TEST(TextLayout, HugeTextIsLaidOutOnlyAsFarAsItsBoxShows) {
    auto font = UIFont::fontWithName_size("Helvetica", 16);
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "晴 cloudy 多云 ";
    const std::string start = huge.substr(0, 4000), end = huge.substr(huge.size() - 4002);
    struct Case {
        NSLineBreakMode mode;
        int lines;
        CGSize box;
    } cases[] = {{NSLineBreakByWordWrapping, 0, {196, 73}},
                 {NSLineBreakByTruncatingTail, 2, {300, 200}},
                 {NSLineBreakByTruncatingTail, 1, {120, 20}},
                 {NSLineBreakByClipping, 1, {320, 40}},
                 {NSLineBreakByTruncatingHead, 1, {120, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const double before = threadSeconds();
        const CGSize whole = sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(huge, font.get(), c.box, c.mode, c.lines);
        auto img = solid(c.box, 1, 0xffffff, [&](CGContext* ctx) {
            ctx->setFillColorWithColor(UIColor::blackColor());
            drawInRect_withFont_lineBreakMode_alignment(huge, CGRectMake(0, 0, c.box.width, c.box.height), font.get(), c.mode,
                                                        NSTextAlignmentLeft, c.lines);
        });
        // Laid out whole, the megabyte takes seconds; its visible part a few milliseconds. The
        // bound lies between, far from both, so a busy machine cannot reach it.
        EXPECT_LT(threadSeconds() - before, 0.5);
        const std::string& part = c.mode == NSLineBreakByTruncatingHead ? end : start;
        const CGSize visible = sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(part, font.get(), c.box, c.mode, c.lines);
        EXPECT_EQ(whole.width, visible.width);
        EXPECT_EQ(whole.height, visible.height);
        auto same = solid(c.box, 1, 0xffffff, [&](CGContext* ctx) {
            ctx->setFillColorWithColor(UIColor::blackColor());
            drawInRect_withFont_lineBreakMode_alignment(part, CGRectMake(0, 0, c.box.width, c.box.height), font.get(), c.mode,
                                                        NSTextAlignmentLeft, c.lines);
        });
        EXPECT_EQ(darkPixels(img.get(), 0, 0, int(c.box.width), int(c.box.height)),
                  darkPixels(same.get(), 0, 0, int(c.box.width), int(c.box.height)));
    }
}

TEST(DrawingContext, ClipsBlendsDashesAndTransforms) {
    auto img = solid({40, 40}, 2, 0xffffff, [](CGContext* c) {
        c->saveGState();
        c->clipToRect(CGRectMake(0, 0, 20, 20));
        c->setFillColorWithColor(UIColor::redColor());
        c->fillRect(CGRectMake(0, 0, 40, 40)); // only the clipped quarter
        c->restoreGState();
        c->saveGState();
        c->setAlpha(0.5);
        c->setFillColorWithColor(UIColor::blackColor());
        c->fillRect(CGRectMake(20, 0, 20, 20)); // half grey
        c->restoreGState();
        c->saveGState();
        c->translateCTM(20, 20);
        c->scaleCTM(2, 2);
        c->setFillColorWithColor(UIColor::blueColor());
        c->fillRect(CGRectMake(0, 0, 5, 5)); // (20,20)-(30,30)
        c->restoreGState();
        c->setStrokeColorWithColor(UIColor::blackColor());
        c->setLineWidth(2);
        c->setLineDash(0, {4, 4});
        c->beginPath();
        c->moveToPoint(0, 35);
        c->addLineToPoint(40, 35);
        c->strokePath();
    });
    EXPECT_EQ(img->pixelWidth(), 80); // two pixels per point
    EXPECT_TRUE(is(img->pixelAt(10, 10), 0xff0000));
    EXPECT_TRUE(is(img->pixelAt(10, 50), 0xffffff));
    EXPECT_TRUE(is(img->pixelAt(60, 10), 0x7f7f7f, 3));
    EXPECT_TRUE(is(img->pixelAt(50, 50), 0x0000ff));
    EXPECT_TRUE(is(img->pixelAt(70, 56), 0xffffff));
    EXPECT_TRUE(is(img->pixelAt(4, 70), 0x000000));  // dash
    EXPECT_TRUE(is(img->pixelAt(12, 70), 0xffffff)); // gap
}

// A plain colour's shadow is its path drawn again at the shadow's offsets; a pattern colour's
// goes through a group and masks. Both give the same pixels, a hard and a soft shadow alike.
TEST(DrawingContext, ShadowsOfPlainAndPatternColoursAgree) {
    const auto pattern = UIColor::colorWithPatternImage(solid({1, 1}, 1, 0xff8000));
    for (const CGFloat blur : {0.0, 3.0}) {
        SCOPED_TRACE(blur);
        Ref<UIImage> drawn[2];
        for (int k = 0; k < 2; ++k) {
            const auto colour = k == 0 ? UIColor::colorWithHex(0xff8000) : pattern;
            drawn[k] = solid({60, 40}, 2, 0xffffff, [&](CGContext* c) {
                c->setShadow(CGSizeMake(2, 2), blur);
                c->setStrokeColorWithColor(colour);
                c->setLineWidth(4);
                c->setLineCap(kCGLineCapRound);
                c->beginPath();
                c->moveToPoint(5, 5);
                c->addLineToPoint(30, 30);
                c->addLineToPoint(50, 8);
                c->strokePath();
                c->setFillColorWithColor(colour);
                c->fillEllipseInRect(CGRectMake(40, 25, 10, 10));
            });
        }
        int largest = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                const RGBA8 a = drawn[0]->pixelAt(x, y), b = drawn[1]->pixelAt(x, y);
                largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        // The group's copies at half-pixel offsets are resampled, and a soft shadow's copies of a
        // plain colour are antialiased more coarsely: their edges differ by a few levels.
        EXPECT_LE(largest, blur > 0 ? 20 : 12);
        EXPECT_TRUE(is(drawn[0]->pixelAt(30, 30), 0xff8000));      // the line
        const RGBA8 shade = drawn[0]->pixelAt(2 * 30 + 8, 2 * 30); // beside its bend, in the shadow only
        EXPECT_LT(shade.r, 240);
        EXPECT_GT(shade.r, 120);
    }
}

// A thin line stroked through kept coverage masks gives strokePath's pixels: at each scale,
// for translucent colours and a faded context, under a clip, partly off the picture, dashed,
// and without a shadow (drawn by strokePath itself).
TEST(DrawingContext, AThinPathStrokedThroughMasksMatchesStrokePath) {
    struct Case {
        const char* name;
        CGFloat scale;
        unsigned background; // 0: transparent
        CGFloat alpha, contextAlpha, blur;
        CGRect clip;         // empty: none
        CGPoint shift;
        bool dashed;
    };
    const Case cases[] = {
        {"chart", 2, 0, 1, 1, 3, CGRectZero, {0, 0}, false},
        {"scale 1", 1, 0xffffff, 1, 1, 3, CGRectZero, {0, 0}, false},
        {"scale 3", 3, 0x204060, 1, 1, 3, CGRectZero, {0, 0}, false},
        {"translucent", 2, 0xffffff, 0.5, 0.7, 3, CGRectZero, {0, 0}, false},
        {"clipped", 2, 0, 1, 1, 3, CGRectMake(20.5, 10, 50, 30), {0, 0}, false},
        {"off the picture", 2, 0xffffff, 1, 1, 5, CGRectZero, {-20, -15}, false},
        {"dashed", 2, 0, 1, 1, 3, CGRectZero, {0, 0}, true},
        {"no shadow", 2, 0xffffff, 1, 1, 0, CGRectZero, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIImage> drawn[2];
        for (int k = 0; k < 2; ++k) {
            UIGraphicsBeginImageContextWithOptions({100, 60}, false, c.scale);
            CGContext* ctx = UIGraphicsGetCurrentContext();
            if (c.background) {
                ctx->setFillColorWithColor(UIColor::colorWithHex(c.background));
                ctx->fillRect(CGRectMake(0, 0, 100, 60));
            }
            if (!CGRectIsEmpty(c.clip)) ctx->clipToRect(c.clip);
            ctx->translateCTM(c.shift.x, c.shift.y);
            ctx->setAlpha(c.contextAlpha);
            ctx->setLineWidth(4);
            ctx->setLineCap(kCGLineCapRound);
            ctx->setLineJoin(kCGLineJoinRound);
            if (c.dashed) ctx->setLineDash(3, {8, 5});
            ctx->setRGBStrokeColor(1.0, 215 / 255.0, 95 / 255.0, c.alpha);
            if (c.blur > 0) ctx->setShadow(CGSizeMake(2, 2), c.blur);
            ctx->beginPath();
            for (int i = 0; i < 16; ++i) ctx->addLineToPoint(6 + 6 * i, 30 - 22 * std::sin(i / 2.5));
            if (k == 0) ctx->strokePath();
            else ctx->strokeThinPath();
            EXPECT_TRUE(ctx->isPathEmpty());
            drawn[k] = UIGraphicsGetImageFromCurrentImageContext();
            UIGraphicsEndImageContext();
        }
        const int w = drawn[0]->pixelWidth(), h = drawn[0]->pixelHeight();
        const RGBA8 ground = drawn[0]->pixelAt(w - 1, h - 1);
        int largest = 0, painted = 0, far = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGBA8 a = drawn[0]->pixelAt(x, y), b = drawn[1]->pixelAt(x, y);
                painted += a.r != ground.r || a.g != ground.g || a.b != ground.b || a.a != ground.a;
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                largest = std::max(largest, d);
                far += d > 3;
            }
        EXPECT_GT(painted, 200);
        if (c.blur == 0) {
            EXPECT_EQ(largest, 0);
            continue;
        }
        // Rounding moves a level or two; where a clip or the picture's edge cuts the path,
        // cairo clips the stroke's outline before rasterising it, a few edge pixels by more.
        EXPECT_LE(largest, 12);
        EXPECT_LE(far, 6);
    }
}

// A rectangle drawn again under a clip, as a damaged frame draws it, gives the whole picture's
// pixels exactly: scaled pictures, lines (plain, dashed, with a soft shadow, through masks),
// curved and even-odd fills and rectangles, for clips at whole and odd pixels, over and
// beside the shapes.
TEST(DrawingContext, DrawingUnderAClipGivesTheWholePicturesPixels) {
    // A picture of sharp, uneven pixels, resampled up and down.
    UIGraphicsBeginImageContextWithOptions({37, 23}, true, 1);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            UIGraphicsGetCurrentContext()->setFillColorWithColor(UIColor::colorWithHex((x * 97 + y * 31) * 2654435761u % 0xffffff));
            UIGraphicsGetCurrentContext()->fillRect(CGRectMake(x, y, 1, 1));
        }
    const Ref<UIImage> picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto scene = [&](CGContext* c) {
        c->setFillColorWithColor(UIColor::colorWithHex(0x203050));
        c->fillRect(CGRectMake(0, 0, 120, 80));
        c->drawImage(CGRectMake(-3.3, 1.7, 61.3, 37.9), picture.get());
        c->drawImage(CGRectMake(70.25, 44.5, 11.1, 6.9), picture.get(), 0.8);
        c->saveGState();
        c->setShadow(CGSizeMake(1.5, 2), 3);
        c->setRGBStrokeColor(1.0, 0.3, 0.2, 0.9);
        c->setLineWidth(1.5);
        c->setLineCap(kCGLineCapRound);
        c->setLineJoin(kCGLineJoinRound);
        c->beginPath();
        for (int i = 0; i < 30; ++i) c->addLineToPoint(-8.3 + 4.7 * i, 40 + 25 * std::sin(i / 3.7) + 0.37 * i);
        c->strokePath();
        c->restoreGState();
        c->setRGBStrokeColor(0.9, 0.9, 0.2, 1);
        c->setLineWidth(1);
        c->setLineDash(0.3, {4, 3});
        c->beginPath();
        c->moveToPoint(3.3, 70.1);
        c->addCurveToPoint(40, -10, 80, 120, 130, 12.7);
        c->strokePath();
        c->setLineDash(0, {});
        c->setFillColorWithColor(UIColor::colorWithHex(0x40c0a0, 0.8));
        c->beginPath();
        c->addRoundedRect(CGRectMake(60.3, 8.6, 37.2, 21.5), 6);
        c->fillPath();
        c->fillEllipseInRect(CGRectMake(14.2, 50.7, 30.1, 19.3));
        c->beginPath();
        for (int i = 0; i < 5; ++i)
            c->addLineToPoint(95 + 18 * std::sin(i * 4 * M_PI / 5), 55 - 18 * std::cos(i * 4 * M_PI / 5));
        c->closePath();
        c->eoFillPath();
        c->setFillColorWithColor(UIColor::colorWithHex(0xffffff, 0.5));
        c->fillRect(CGRectMake(30.25, 20.75, 20.5, 9.5));
        c->setShadow(CGSizeMake(1, 1), 2);
        c->setRGBStrokeColor(1.0, 0.85, 0.4, 1);
        c->setLineWidth(2);
        c->beginPath();
        for (int i = 0; i < 24; ++i) c->addLineToPoint(2 + 5.3 * i, 12 + 9 * std::cos(i / 2.1));
        c->strokeThinPath();
    };
    auto draw = [&](const CGRect* clip) {
        UIGraphicsBeginImageContextWithOptions({120, 80}, false, 2);
        CGContext* c = UIGraphicsGetCurrentContext();
        if (clip) c->clipToRect(*clip);
        scene(c);
        auto img = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return img;
    };
    const Ref<UIImage> whole = draw(nullptr);
    int differing = 0, worst = 0, clips = 0;
    for (int y = 0; y < 160; y += 19)
        for (int x = 0; x < 240; x += 23) {
            const int w = 31 + (x % 3) * 20, h = 25 + (y % 2) * 14;
            const CGRect clip = CGRectMake(x / 2.0, y / 2.0, w / 2.0, h / 2.0);
            const Ref<UIImage> part = draw(&clip);
            ++clips;
            for (int py = y; py < std::min(160, y + h); ++py)
                for (int px = x; px < std::min(240, x + w); ++px) {
                    const RGBA8 a = whole->pixelAt(px, py), b = part->pixelAt(px, py);
                    const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                    differing += d > 0;
                    worst = std::max(worst, d);
                }
        }
    EXPECT_EQ(differing, 0) << "pixels under " << clips << " clips differ, by up to " << worst;
}

TEST(Images, DecodeEncodeCropAndStretch) {
    EXPECT_FALSE(UIImage::imageWithData("not a picture"));
    EXPECT_FALSE(UIImage::imageWithData(""));
    auto img = solid({10, 6}, 1, 0x336699, [](CGContext* c) { c->clearRect(CGRectMake(0, 0, 2, 2)); });
    std::string png = UIImagePNGRepresentation(img.get());
    ASSERT_FALSE(png.empty());
    EXPECT_FALSE(UIImage::imageWithData(png.substr(0, png.size() / 2))); // damaged
    auto back = UIImage::imageWithData(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), CGSizeMake(10, 6));
    EXPECT_EQ(back->pixelAt(0, 0).a, 0);
    EXPECT_TRUE(is(back->pixelAt(5, 3), 0x336699));
    auto jpeg = UIImage::imageWithData(UIImageJPEGRepresentation(img.get(), 0.9));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(is(jpeg->pixelAt(6, 4), 0x336699, 12));

    auto crop = back->imageByCroppingToRect(CGRectMake(8, 4, 10, 10)); // clipped to the image
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), CGSizeMake(2, 2));
    EXPECT_FALSE(back->imageByCroppingToRect(CGRectMake(20, 20, 5, 5)));

    // Caps keep their colours when stretched; the middle column fills the rest.
    auto capped = solid({21, 10}, 1, 0x00ff00, [](CGContext* c) {
        c->setFillColorWithColor(UIColor::redColor());
        c->fillRect(CGRectMake(0, 0, 10, 10));
        c->setFillColorWithColor(UIColor::blueColor());
        c->fillRect(CGRectMake(11, 0, 10, 10));
    })->stretchableImageWithLeftCapWidth_topCapHeight(10, 0);
    EXPECT_EQ(capped->leftCapWidth(), 10);
    auto drawn = solid({100, 10}, 1, 0xffffff, [&](CGContext* c) { c->drawImage(CGRectMake(0, 0, 100, 10), capped.get()); });
    EXPECT_TRUE(is(drawn->pixelAt(5, 5), 0xff0000));
    EXPECT_TRUE(is(drawn->pixelAt(50, 5), 0x00ff00, 20));
    EXPECT_TRUE(is(drawn->pixelAt(95, 5), 0x0000ff));
}

// Headers that lie about the size, or bytes cut short, never allocate or decode; a picture
// within the bound still does.
TEST(Images, PicturesOverTheBoundOrDamagedAreRefused) {
    for (bool png : {false, true}) {
        for (PictureFault fault : allPictureFaults()) {
            SCOPED_TRACE(std::string(png ? "PNG " : "JPEG ") + pictureFaultName(fault));
            // Decoding such a picture would take seconds of this thread's time.
            const double start = threadCpuSeconds();
            EXPECT_FALSE(UIImage::imageWithData(badPicture(fault, png)));
            EXPECT_LT(threadCpuSeconds() - start, 0.5);
        }
        const std::string good = png ? UIImagePNGRepresentation(smallTestPicture().get())
                                     : UIImageJPEGRepresentation(smallTestPicture().get(), 0.9);
        ASSERT_TRUE(UIImage::imageWithData(good));
        // The bound is a setting: a smaller one refuses the same picture.
        UIImage::setMaximumPixelCount(15 * 16);
        EXPECT_FALSE(UIImage::imageWithData(good));
        UIImage::setMaximumPixelCount(0);
        EXPECT_EQ(UIImage::maximumPixelCount(), 4096LL * 4096LL);
    }
}

// The name cache keeps the pictures nobody holds within its budget, least recently used
// dropped first; a picture still shown is kept, stays the one shared copy and does not count
// against the budget, so a large one on screen leaves room for small ones let go.
TEST(Images, NamedCacheDropsUnusedPicturesOnly) {
    char tmpl[] = "/tmp/qy-named-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    const std::string png = UIImagePNGRepresentation(solid({100, 100}, 1, 0x336699).get()); // 40,000 bytes decoded
    for (const char* name : {"b", "c", "d"}) {
        std::ofstream(dir + "/" + name + ".png", std::ios::binary) << png;
    }
    std::ofstream(dir + "/big.png", std::ios::binary) << UIImagePNGRepresentation(solid({200, 200}, 1, 0x996633).get()); // 160,000
    ::setenv("QINGYU_RESOURCES", dir.c_str(), 1);
    UIImage::clearNamedCache();
    UIImage::setNamedCacheBudget(100000); // room for two unheld
    Weak<UIImage> weakB, weakC;
    {
        Ref<UIImage> shown = UIImage::imageNamed("big"); // held, as by a view, beyond the budget
        weakB = UIImage::imageNamed("b");
        weakC = UIImage::imageNamed("c");
        EXPECT_FALSE(weakB.expired()) << "a picture let go stays while the budget has room";
        EXPECT_FALSE(weakC.expired());
        UIImage::imageNamed("d");
        UIImage::trimNamedCache(); // d let go as well
        EXPECT_TRUE(weakB.expired()) << "the least recently used unheld picture went first";
        EXPECT_FALSE(weakC.expired());
        EXPECT_EQ(UIImage::imageNamed("big"), shown) << "a shown picture is never dropped";
        EXPECT_EQ(UIImage::namedCacheBytes(), 160000u + 80000u);
    }
    UIImage::trimNamedCache();
    EXPECT_LE(UIImage::namedCacheBytes(), 100000u) << "once let go, the large one counts too";
    UIImage::setNamedCacheBudget(UIImage::kDefaultNamedCacheBytes);
    UIImage::clearNamedCache();
    ::unsetenv("QINGYU_RESOURCES");
    std::filesystem::remove_all(dir);
}

// A stretchable copy shares its picture's pixels: while the copy is shown, the name still
// gives that picture and no second decoded copy; once it goes, the picture may go too.
TEST(Images, NamedCacheKeepsPicturesAStretchableCopyShows) {
    char tmpl[] = "/tmp/qy-stretch-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    const std::string png = UIImagePNGRepresentation(solid({100, 100}, 1, 0x336699).get());
    for (const char* name : {"a", "b"}) {
        std::ofstream(dir + "/" + name + ".png", std::ios::binary) << png;
    }
    ::setenv("QINGYU_RESOURCES", dir.c_str(), 1);
    UIImage::clearNamedCache();
    UIImage::setNamedCacheBudget(0); // only pictures in use are kept
    auto stretched = UIImage::imageNamed("a")->stretchableImageWithLeftCapWidth_topCapHeight(10, 10);
    UIImage::imageNamed("b"); // a load trims the cache
    auto again = UIImage::imageNamed("a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->surface(), stretched->surface());
    again.reset();
    stretched.reset();
    UIImage::trimNamedCache();
    EXPECT_EQ(UIImage::namedCacheCount(), 0u);
    UIImage::setNamedCacheBudget(UIImage::kDefaultNamedCacheBytes);
    ::unsetenv("QINGYU_RESOURCES");
    std::filesystem::remove_all(dir);
}

TEST(Images, NamedImagesFromTheResources) {
    char tmpl[] = "/tmp/qy-images-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    auto write = [&](const std::string& name, const Ref<UIImage>& img) {
        std::ofstream(dir + "/" + name, std::ios::binary) << UIImagePNGRepresentation(img.get());
    };
    write("天气 图标.png", solid({8, 8}, 1, 0xff0000));
    write("logo.png", solid({8, 8}, 1, 0x00ff00));
    write("logo@2x.png", solid({8, 8}, 2, 0x0000ff));
    std::ofstream(dir + "/w0.jpg", std::ios::binary) << UIImageJPEGRepresentation(solid({4, 4}, 1, 0x808080).get(), 0.9);
    std::ofstream(dir + "/broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnothing";
    setenv("QINGYU_RESOURCES", dir.c_str(), 1);

    QuartzSetDefaultScale(1);
    UIImage::clearNamedCache();
    auto icon = UIImage::imageNamed("天气 图标");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon, UIImage::imageNamed("天气 图标")); // loaded once
    EXPECT_TRUE(is(UIImage::imageNamed("logo")->pixelAt(1, 1), 0x00ff00));
    EXPECT_TRUE(UIImage::imageNamed("w0.jpg"));
    EXPECT_FALSE(UIImage::imageNamed("missing"));
    EXPECT_FALSE(UIImage::imageNamed("broken"));

    QuartzSetDefaultScale(2);
    auto retina = UIImage::imageNamed("logo.png");
    ASSERT_TRUE(retina);
    EXPECT_EQ(retina->scale(), 2);
    EXPECT_EQ(retina->size(), CGSizeMake(8, 8));
    EXPECT_TRUE(is(retina->pixelAt(1, 1), 0x0000ff));

    QuartzSetDefaultScale(1);
    UIImage::clearNamedCache();
    unsetenv("QINGYU_RESOURCES");
    std::filesystem::remove_all(dir);
}

} // namespace

// A name with or without its ".png" is the one picture, decoded once; a name with a dot of
// its own ("v.1" is "v.1.png" only when written so) stays another file.
TEST(Images, NamedCacheHoldsOnePicturePerFile) {
    char tmpl[] = "/tmp/qy-names-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    std::ofstream(dir + "/a.png", std::ios::binary) << UIImagePNGRepresentation(solid({4, 4}, 1, 0x336699).get());
    std::ofstream(dir + "/v.1.png", std::ios::binary) << UIImagePNGRepresentation(solid({2, 2}, 1, 0x996633).get());
    ::setenv("QINGYU_RESOURCES", dir.c_str(), 1);
    UIImage::clearNamedCache();
    auto plain = UIImage::imageNamed("a");
    ASSERT_TRUE(plain);
    EXPECT_EQ(UIImage::imageNamed("a.png"), plain);
    EXPECT_EQ(UIImage::namedCacheCount(), 1u);
    EXPECT_FALSE(UIImage::imageNamed("v.1")) << "\"v.1\" names v.1, with no such file";
    auto dotted = UIImage::imageNamed("v.1.png");
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->pixelWidth(), 2);
    EXPECT_EQ(UIImage::namedCacheCount(), 2u);
    UIImage::clearNamedCache();
    ::unsetenv("QINGYU_RESOURCES");
    std::filesystem::remove_all(dir);
}

// Screens torn down while the process exits still ask for pictures by name.
TEST(ImagesDeathTest, NamesAreAskedForWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char tmpl[] = "/tmp/qy-exit-XXXXXX";
            if (!mkdtemp(tmpl)) std::exit(3);
            const std::string dir = tmpl;
            std::ofstream(dir + "/a.png", std::ios::binary) << UIImagePNGRepresentation(solid({4, 4}, 1, 0x336699).get());
            ::setenv("QINGYU_RESOURCES", dir.c_str(), 1);
            // Made before the picture cache, so destroyed after it, as the application is.
            struct AsksAtExit {
                std::string dir;
                ~AsksAtExit() {
                    (void)UIImage::imageNamed("a");
                    std::filesystem::remove_all(dir);
                }
            };
            static AsksAtExit asks{dir};
            if (!UIImage::imageNamed("a")) std::exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A large picture context drawn and freed, then made again at its size, gets the same pixel
// buffer back (no fresh pages), and gets it cleared as a new one is; other sizes and small
// ones are made as usual, and the idle buffers stay within the budget.
TEST(PixelBuffers, LargeBuffersComeBackClearedAndWithinTheBudget) {
    const std::size_t budget = PixelBuffersBudget();
    PixelBuffersSetBudget(0);
    PixelBuffersSetBudget(8u << 20);
    const CGSize screen{320, 568};
    const std::size_t allocated = PixelBuffersAllocated(), reused = PixelBuffersReused();
    auto first = solid(screen, 2, 0xff0000);
    const unsigned char* firstPixels = cairo_image_surface_get_data(first->surface());
    EXPECT_EQ(PixelBuffersAllocated(), allocated + 2); // the context's and the picture's
    EXPECT_EQ(PixelBuffersIdleBytes(), std::size_t(640 * 4) * 1136);
    first.reset();
    EXPECT_EQ(PixelBuffersIdleBytes(), std::size_t(640 * 4) * 1136 * 2);
    // The red picture's buffer, the last freed, comes back first.
    UIGraphicsBeginImageContextWithOptions(screen, false, 2);
    EXPECT_EQ(cairo_image_surface_get_data(UIGraphicsGetCurrentContext()->surface()), firstPixels);
    auto cleared = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(PixelBuffersReused(), reused + 2);
    EXPECT_EQ(PixelBuffersAllocated(), allocated + 2);
    EXPECT_EQ(cleared->pixelAt(10, 10).a, 0);
    EXPECT_EQ(cleared->pixelAt(300, 500).a, 0);
    solid({20, 20}, 1, 0x00ff00); // small: the heap's
    EXPECT_EQ(PixelBuffersReused(), reused + 2);
    PixelBuffersSetBudget(1u << 20); // less than one of them: none kept
    EXPECT_EQ(PixelBuffersIdleBytes(), 0u);
    cleared.reset();
    EXPECT_EQ(PixelBuffersIdleBytes(), 0u);
    PixelBuffersSetBudget(budget);
}

// A freed buffer waits for its size to come back for two seconds of the main loop's clock; one
// asked for again in time starts its wait anew, and one nothing asked for goes back to the
// system, without anything else running.
TEST(PixelBuffers, IdleBuffersGoBackWhenNothingAsksForThemForAWhile) {
    const std::size_t budget = PixelBuffersBudget();
    PixelBuffersSetBudget(0);
    PixelBuffersSetBudget(8u << 20);
    RunLoop& loop = RunLoop::main();
    loop.reset();
    loop.useManualClock(1000);
    const std::size_t frame = std::size_t(640 * 4) * 1136;
    auto make = [] { return PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, 640, 1136); };
    cairo_surface_destroy(make());
    EXPECT_EQ(PixelBuffersIdleBytes(), frame);
    loop.advance(1.5);
    EXPECT_EQ(PixelBuffersIdleBytes(), frame);
    const std::size_t reused = PixelBuffersReused();
    cairo_surface_destroy(make()); // taken again in time, freed again: a new wait
    EXPECT_EQ(PixelBuffersReused(), reused + 1);
    loop.advance(1.5);
    EXPECT_EQ(PixelBuffersIdleBytes(), frame);
    loop.advance(0.6);
    EXPECT_EQ(PixelBuffersIdleBytes(), 0u);
    // Two freed a second apart go one at a time.
    cairo_surface_t* a = make();
    cairo_surface_t* b = make();
    cairo_surface_destroy(a);
    loop.advance(1);
    cairo_surface_destroy(b);
    EXPECT_EQ(PixelBuffersIdleBytes(), 2 * frame);
    loop.advance(1.1);
    EXPECT_EQ(PixelBuffersIdleBytes(), frame);
    loop.advance(1);
    EXPECT_EQ(PixelBuffersIdleBytes(), 0u);
    EXPECT_EQ(loop.timerCount(), 0u);
    loop.useRealClock();
    PixelBuffersSetBudget(budget);
}
