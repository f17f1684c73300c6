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

float PMView::pointX(int i) { return 25.0f + 12.0f / 2 + float(i) * 12.0f; }

float PMView::pointY(int aqi) { return 205.0f - AirQualityBand::chartHeight(std::max(aqi, 0), 15.0f); }

void PMView::buildFixedParts() {
    // A view takes subviews once it is owned, so the fixed parts come with the first layout.
    m_built = true;
    const float H = _ordinate_height;
    for (int m = 0; m < 6; ++m) {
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
    _array = points.is_array() ? points : Json::array();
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

    // 1. Every third point gets its hour; the labels of the last drawing are used again
    // (their kept text pixels stay when the hour is the same), those no longer needed go.
    for (std::size_t i = 0; i < std::size_t(kSlots); ++i) {
        auto& label = _abscissa[i];
        if (i >= n || i % 3 != 0) {
            if (label) label->removeFromSuperview();
            label.reset();
            continue;
        }
        const std::string hour = ReplyFields::text(_array[i], "time_hour");
        if (label) {
            label->setText(hour);
            continue;
        }
        label = ShareFunction::LabelWithText_withFrame(hour, CGRectMake(float(i) * S + 30, 210, 1.5f * S, 15));
        label->setFont(UIFont::fontWithName_size("Helvetica", 13));
        label->setTextAlignment(NSTextAlignmentLeft);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        addSubview(label);
    }

    std::vector<CGPoint> pts;
    for (std::size_t i = 0; i < n; ++i)
        pts.push_back(CGPointMake(pointX(int(i)), pointY(intValue(ReplyFields::text(_array[i], "aqi")))));

    // 2. The line: one path through the points, stroked with its shadow into a picture of the
    // part of the chart it covers (rasterised once per sub-pixel offset of its shadow's copies).
    const CGSize size = bounds().size;
    if (!_drawImage) {
        _drawImage = make<UIImageView>(CGRectMake(0, 0, size.width, size.height));
        addSubview(_drawImage);
    }
    _drawImage->setImage(nullptr);
    _drawImage->setFrame(CGRectMake(0, 0, size.width, size.height));
    if (pts.size() >= 2 && size.width > 0 && size.height > 0) {
        const CGFloat margin = 10; // half the line width, the caps, the shadow's offset and blur
        CGFloat x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
        for (const CGPoint& p : pts) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // Whole points, within the chart: the picture's pixels fall on the chart's own.
        const CGRect area = CGRectIntersection(
            CGRectMake(std::floor(x0 - margin), std::floor(y0 - margin), std::ceil(x1 - x0 + 2 * margin) + 1,
                       std::ceil(y1 - y0 + 2 * margin) + 1),
            CGRectMake(0, 0, size.width, size.height));
        if (!CGRectIsEmpty(area)) {
            UIGraphicsBeginImageContextWithOptions(area.size, false, 0);
            if (CGContext* ctx = UIGraphicsGetCurrentContext()) {
                ctx->translateCTM(-area.origin.x, -area.origin.y);
                ctx->setLineCap(kCGLineCapRound);
                ctx->setLineJoin(kCGLineJoinRound);
                ctx->setLineWidth(4);
                ctx->setRGBStrokeColor(1.0, 215 / 255.0, 95 / 255.0, 1.0);
                ctx->beginPath();
                ctx->moveToPoint(pts[0].x, pts[0].y);
                for (std::size_t i = 1; i < pts.size(); ++i) ctx->addLineToPoint(pts[i].x, pts[i].y);
                ctx->setShadow(CGSizeMake(2, 2), 3);
                ctx->strokeThinPath();
                _drawImage->setFrame(area);
                _drawImage->setImage(UIGraphicsGetImageFromCurrentImageContext());
            }
            UIGraphicsEndImageContext();
        }
    }
    bringSubviewToFront(_drawImage);

    // 3. A marker on each point, above the line; the markers of the last drawing move.
    const auto point = UIImage::imageNamed("point.png");
    const CGSize ms = point ? point->size() : CGSizeMake(8, 8);
    while (_imageArray.size() > pts.size()) {
        _imageArray.back()->removeFromSuperview();
        _imageArray.pop_back();
    }
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const CGRect frame = CGRectMake(pts[i].x - 4, pts[i].y - 4, ms.width, ms.height);
        if (i < _imageArray.size()) {
            _imageArray[i]->setFrame(frame);
            bringSubviewToFront(_imageArray[i]);
            continue;
        }
        auto marker = make<UIImageView>(frame);
        marker->setImage(point);
        _imageArray.push_back(marker);
        addSubview(marker);
    }
}
