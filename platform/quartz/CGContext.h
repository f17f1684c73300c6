#pragma once
// A drawing context over cairo, in points (y grows downwards). A context for a surface of
// scale 2 draws every point as 2×2 pixels.
#include "CGGeometry.h"
#include "NSObject.h"
#include "UIColor.h"

#include <cstddef>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class UIImage;

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGBlendMode { kCGBlendModeNormal, kCGBlendModeMultiply, kCGBlendModeScreen, kCGBlendModeCopy, kCGBlendModeClear };

struct CGShadow {
    CGSize offset;
    CGFloat blur = 0;
    Ref<UIColor> color; // none: no shadow
};

class CGContext {
public:
    // Draws through cr, which the context does not own.
    CGContext(cairo_t* cr, CGFloat scale);
    // Draws into a new transparent (or opaque white) pixel buffer of size × scale.
    CGContext(CGSize size, CGFloat scale, bool opaque = false);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cairo() const { return m_cr; }
    CGFloat scale() const { return m_scale; }
    // The pixel buffer of a context made with a size (null otherwise).
    cairo_surface_t* surface() const { return m_surface; }
    CGSize size() const { return m_size; }

    void saveGState();
    void restoreGState();

    void translateCTM(CGFloat x, CGFloat y);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& t);
    CGAffineTransform getCTM() const; // in points, relative to the context's own origin

    void setFillColorWithColor(const Ref<UIColor>& c);
    void setStrokeColorWithColor(const Ref<UIColor>& c);
    void setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setLineWidth(CGFloat w);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    // Empty lengths: solid line.
    void setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths);
    // Edges drawn with or without smoothing (part of the saved state).
    void setShouldAntialias(bool on);
    // Multiplies everything drawn afterwards (in this state).
    void setAlpha(CGFloat a);
    CGFloat alpha() const { return m_state.alpha; }
    void setBlendMode(CGBlendMode mode);
    // Fills, strokes, images and text drawn afterwards cast this shadow; a null colour removes it.
    void setShadowWithColor(CGSize offset, CGFloat blur, const Ref<UIColor>& color);
    void setShadow(CGSize offset, CGFloat blur);

    // Paths
    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addCurveToPoint(CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x, CGFloat y);
    void addRect(CGRect r);
    void addRoundedRect(CGRect r, CGFloat radius);
    void addEllipseInRect(CGRect r);
    // Angles in radians, 0 along +x; clockwise as seen on the screen.
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat start, CGFloat end, bool clockwise);
    void closePath();
    bool isPathEmpty() const;
    void fillPath();
    void eoFillPath();
    void strokePath();
    // The same pixels as strokePath (within a level), cheaper for a long thin line with a
    // soft shadow over a small picture, such as a chart's line: the path is rasterised once
    // into a coverage mask per distinct sub-pixel offset of its copies, and the shadow's
    // copies and the line are painted from the masks. A stroke the masks cannot reproduce
    // (a pattern colour, no soft shadow, a rotated or skewed transform, a blend mode) is
    // drawn by strokePath.
    void strokeThinPath();
    void fillRect(CGRect r);
    void strokeRect(CGRect r);
    void strokeRectWithWidth(CGRect r, CGFloat w);
    void fillEllipseInRect(CGRect r);
    void strokeEllipseInRect(CGRect r);
    void strokeLineSegments(const std::vector<CGPoint>& points); // pairs
    // Makes the rectangle transparent.
    void clearRect(CGRect r);

    void clipToRect(CGRect r);
    // The rectangle widened to whole device pixels: a shape drawn along a clip's edge that
    // falls between pixels would otherwise take that edge's part of a pixel twice.
    void clipToRectOnWholePixels(CGRect r);
    // Clips to the current path (and consumes it).
    void clip();
    CGRect getClipBoundingBox() const;

    // Gradients along a line or between two circles; colours at locations 0..1 (even spread
    // when locations is empty). The gradient extends past its ends.
    void drawLinearGradient(const std::vector<Ref<UIColor>>& colors, const std::vector<CGFloat>& locations,
                            CGPoint start, CGPoint end);
    void drawRadialGradient(const std::vector<Ref<UIColor>>& colors, const std::vector<CGFloat>& locations,
                            CGPoint startCenter, CGFloat startRadius, CGPoint endCenter, CGFloat endRadius);

    // Draws the image scaled into rect; a stretchable image keeps its caps and stretches the middle.
    void drawImage(CGRect rect, const UIImage* image, CGFloat alpha = 1);
    // Repeats the image from the rectangle's origin.
    void drawTiledImage(CGRect rect, const UIImage* image);

    // The fill source for text (used by the text drawing functions).
    void applyFillSource();
    const Ref<UIColor>& fillColor() const { return m_state.fill; }
    const CGShadow& shadow() const { return m_state.shadow; }

private:
    struct State {
        Ref<UIColor> fill, stroke;
        CGFloat alpha = 1;
        CGShadow shadow;
    };
    void setSource(const Ref<UIColor>& c);
    void drawShadowed(const std::function<void()>& paint, bool strokeOp);
    void drawPath(const Ref<UIColor>& color, const std::function<void()>& draw);
    cairo_t* m_cr = nullptr;
    cairo_surface_t* m_surface = nullptr;
    bool m_ownsCr = false;
    CGFloat m_scale = 1;
    CGSize m_size;
    State m_state;
    std::vector<State> m_stack;
};
typedef CGContext* CGContextRef;

// The current context stack (views draw into the current context in drawRect).
CGContext* UIGraphicsGetCurrentContext();
// Fill or stroke cr's current path (and consume it) with the pixels it has where no clip cuts
// it, so that a rectangle drawn again under a clip matches the frame drawn whole.
void CairoFillUnclipped(cairo_t* cr);
void CairoStrokeUnclipped(cairo_t* cr);
// A transparency group over everything cr draws into, not only what its clip lets through (the
// clip still holds within it), so that its pixels do not depend on where a damaged rectangle
// lies; popped, it is painted with that alpha under the clip it was pushed with.
void CairoPushWholeGroup(cairo_t* cr);
void CairoPopWholeGroupWithAlpha(cairo_t* cr, double alpha);

void UIGraphicsPushContext(CGContext* ctx);
void UIGraphicsPopContext();
// An image context; scale 0 means the main screen's scale.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size); // scale 1
Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Ends the current image context and hands its pixels over as the image, without the copy
// UIGraphicsGetImageFromCurrentImageContext makes (the context draws nothing more).
Ref<UIImage> UIGraphicsEndImageContextTakingImage();
void UIGraphicsEndImageContext();

// Pictures drawn scaled keep their resampled pixels for the size and device-pixel phase they
// are drawn at, within a byte budget shared by all (0: always resampled anew).
std::size_t CGContextResampledBudget();
void CGContextSetResampledBudget(std::size_t bytes);
std::size_t CGContextResampledBytes();

// The scale images and image contexts use by default (the main screen's; UIScreen sets it).
CGFloat QuartzDefaultScale();
void QuartzSetDefaultScale(CGFloat scale);
