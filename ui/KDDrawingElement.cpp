/*
 * Paints one element in a fixed order: the fill, the blurred shadow shape over it, then the
 * stroke. When a shadow is set, shadowClip confines both fill and shadow; the stroke follows the
 * restore, so it is neither clipped nor offset.
 */
#include "KDDrawingElement.h"

#include "gfx/Canvas.h"
#include "gfx/Paint.h"

void KDDrawingElement::drawFill(gfx::Canvas& canvas) const
{
    // Colour 0 means no solid fill, so a gradient is then painted without pathEffect or the mask
    // blur, and with no gradient either nothing is filled.
    if (fillColour != 0)
    {
        gfx::Paint paint(fillColour, true);
        paint.shading = fillShader;
        paint.outlineEffect = pathEffect;
        paint.blur = fillMaskFilter;
        canvas.drawPath(path, paint);
    }
    else if (fillShader != nullptr)
    {
        // The gradient alone, at the full opacity of its stops.
        gfx::Paint paint;
        paint.antiAlias = true;
        paint.shading = fillShader;
        canvas.drawPath(path, paint);
    }
}

void KDDrawingElement::draw(gfx::Canvas& canvas) const
{
    if (shadow.isValid())
    {
        const auto s = shadow.value;
        canvas.save();
        canvas.clipRect(gfx::Rect::ofXYWH(float(shadowClip.x), float(shadowClip.y), float(shadowClip.width),
                                          float(shadowClip.height)),
                        gfx::ClipOp::intersect, true);
        drawFill(canvas);
        gfx::Paint paint(s.colour, true);
        // Half the radius goes into the sigma conversion: the default radius of 4 passes 2.
        paint.blur = gfx::Blur {gfx::blurSigmaForRadius(float(s.radius) * 0.5f), true};
        if (s.offsetX != 0 || s.offsetY != 0)
            canvas.translate(float(s.offsetX), float(s.offsetY));
        canvas.drawPath(path, paint);
        canvas.restore();
    }
    else
    {
        drawFill(canvas);
    }

    if (stroke.isValid())
    {
        gfx::Paint paint(stroke.value.colour, true);
        paint.stroke(stroke.value.width);
        paint.outlineEffect = pathEffect;
        canvas.drawPath(path, paint);
    }
}
