/*
 * Draws a chart of up to kSlots "aqi" values over six coloured bands. setArray only stores the
 * points and asks for a layout; layoutSubviews then builds the fixed strips and scale once and has
 * drawChart replace what the previous drawing left. pointX and pointY give the places shared by
 * the line and the markers. Views added later lie on top, so the order of the steps is also the
 * order of the layers: strips, time labels, line, markers.
 */
#include "PMView.h"

#include "AirQualityBand.h"
#include "CGContext.h"
#include "NSString.h"
#include "ReplyFields.h"
#include "ShareFunction.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"

#include <algorithm>
#include <cmath>

PMView::PMView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
}

// Slots are 12 points wide from x 25 and a value sits in the middle of its slot: 31 for the first,
// 43 for the second.
float PMView::pointX(int i) { return 25.0f + 12.0f / 2 + float(i) * 12.0f; }

// Measured up from the base line at 205, as y grows downwards; a negative value counts as 0.
float PMView::pointY(int aqi) { return 205.0f - AirQualityBand::chartHeight(std::max(aqi, 0), 15.0f); }

void PMView::buildFixedParts() {
    // A view takes subviews once it is owned, so the fixed parts come with the first layout.
    m_built = true;
    const float H = _ordinate_height;
    for (int m = 0; m < 6; ++m) {
        // Strips run from the top down and bands from the bottom up, so the first strip shows band
        // 5 and the last band 0.
        const int band = 5 - m;
        auto strip = make<UIImageView>(CGRectMake(26, 15 * m + m * H + 27, 288, 2 * H - 1));
        strip->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.3));
        auto chip = make<UIView>(CGRectMake(0, 0, 7, 29));
        chip->setBackgroundColor(AirQualityBand::colorOf(band));
        strip->addSubview(chip);
        auto name = ViewFactory::clearLabel(CGRectMake(0, 0, 284, 29), AirQualityBand::nameOf(band),
                                            UIFont::fontWithName_size("Helvetica", 13), AirQualityBand::colorOf(band),
                                            NSTextAlignmentRight);
        strip->addSubview(name);
        addSubview(strip);
    }
    static const char* scale[] = {"500", "300", "200", "150", "100", "50", "0"};
    for (int m = 0; m < 7; ++m) {
        auto label = ShareFunction::LabelWithText_withFrame(scale[m], CGRectMake(0, 25 + 30 * m, 25, 15));
        label->setFont(UIFont::fontWithName_size("Helvetica", 13));
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        _ordinate[std::size_t(m)] = label;
        addSubview(label);
    }
}

void PMView::setArray(const Json& points) {
    // Anything but an array counts as no points, so the next drawing clears the old chart.
    _array = points.is_array() ? points : Json::array();
    // Several calls before the next layout lead to one drawing, of the last points given.
    m_needsChart = true;
    setNeedsLayout();
    setNeedsDisplay();
}

void PMView::layoutSubviews() {
    if (!m_built) buildFixedParts();
    if (m_needsChart) drawChart();
}

void PMView::drawChart() {
    m_needsChart = false;
    ++m_drawings;
    const float S = _abscissa_width;
    const std::size_t n = std::min<std::size_t>(_array.size(), kSlots);

    // 1. The time labels of the previous drawing go; every third point gets one.
    for (auto& label : _abscissa) {
        if (label) label->removeFromSuperview();
        label.reset();
    }
    // With an S of 12 the labels start at 30, 66, 102 and so on, each 18 wide.
    for (std::size_t i = 0; i < n; i += 3) {
        auto label = ShareFunction::LabelWithText_withFrame(ReplyFields::text(_array[i], "time_hour"),
                                                            CGRectMake(float(i) * S + 30, 210, 1.5f * S, 15));
        label->setFont(UIFont::fontWithName_size("Helvetica", 13));
        label->setTextAlignment(NSTextAlignmentLeft);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        _abscissa[i] = label;
        addSubview(label);
    }

    // 2. The markers and the line picture of the previous drawing go.
    for (auto& marker : _imageArray) marker->removeFromSuperview();
    _imageArray.clear();
    if (_drawImage) _drawImage->removeFromSuperview();
    const CGSize size = bounds().size;
    _drawImage = make<UIImageView>(CGRectMake(0, 0, size.width, size.height));
    addSubview(_drawImage);

    // 3. The line: each segment stroked on its own, with its own shadow, over the segments
    // before it, into one picture. A segment only touches the pixels near it, so the drawing
    // of each is clipped to its neighbourhood.
    std::vector<CGPoint> pts;
    for (std::size_t i = 0; i < n; ++i)
        pts.push_back(CGPointMake(pointX(int(i)), pointY(intValue(ReplyFields::text(_array[i], "aqi")))));
    // A single point gets its marker but no line, and a view without size has nothing to draw
    // into.
    if (pts.size() >= 2 && size.width > 0 && size.height > 0) {
        UIGraphicsBeginImageContextWithOptions(size, false, 0);
        if (CGContext* ctx = UIGraphicsGetCurrentContext()) {
            const CGFloat margin = 10; // half the line width, the caps, the shadow's offset and blur
            for (std::size_t i = 1; i < pts.size(); ++i) {
                const CGPoint a = pts[i - 1], b = pts[i];
                // Each clip narrows the one before it, so without this save and the restore below
                // the second segment would be cut to the first one's neighbourhood.
                ctx->saveGState();
                const CGFloat x0 = std::min(a.x, b.x) - margin, y0 = std::min(a.y, b.y) - margin;
                // From (31, 150) to (43, 120) the clip starts at (21, 110) and is 32 wide and 50
                // high.
                ctx->clipToRect(CGRectMake(x0, y0, std::fabs(a.x - b.x) + 2 * margin, std::fabs(a.y - b.y) + 2 * margin));
                ctx->setLineCap(kCGLineCapRound);
                ctx->setLineWidth(4);
                ctx->setRGBStrokeColor(1.0, 215 / 255.0, 95 / 255.0, 1.0);
                ctx->beginPath();
                ctx->moveToPoint(a.x, a.y);
                ctx->addLineToPoint(b.x, b.y);
                ctx->setShadow(CGSizeMake(2, 2), 3);
                ctx->strokePath();
                ctx->restoreGState();
            }
            _drawImage->setImage(UIGraphicsGetImageFromCurrentImageContext());
        }
        UIGraphicsEndImageContext();
    }

    // 4. A marker on each point, above the line.
    const auto point = UIImage::imageNamed("point.png");
    const CGSize ms = point ? point->size() : CGSizeMake(8, 8);
    for (const CGPoint& p : pts) {
        // The offset of 4 centres a picture 8 points wide and high on its point.
        auto marker = make<UIImageView>(CGRectMake(p.x - 4, p.y - 4, ms.width, ms.height));
        marker->setImage(point);
        _imageArray.push_back(marker);
        addSubview(marker);
    }
}
