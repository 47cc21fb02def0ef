/*
 * Builds a text style whose font is made once, from the type's shared face with the axes applied,
 * so later changes to fontType or size do not reach font.
 */
#include "KDJTextStyle.h"

KDJTextStyle::KDJTextStyle() : KDJTextStyle(0, 0xff111111, 1, defaultOutlineColour, 0, 24.0f)
{
}

KDJTextStyle::KDJTextStyle(int type, uint32_t textColour, int align, uint32_t outline, int outlineStroke,
                           float pointSize, const std::vector<gfx::VariationAxis>& axes)
    : fontType(type),
      size(pointSize),
      colour(textColour),
      alignment(align),
      outlineColour(outline),
      outlineWidth(outlineStroke)
{
    font = gfx::Font(applyVariationAxes(getTypeface(unsigned(type)), axes), pointSize);
}
