#pragma once

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// A component drawn with our 2D layer inside the framework's own paint: it paints into an image of its
// size at the display's pixel scale and draws that image. Image and surface are kept between paints and
// remade only when the size or the pixel scale changes.
class KDJSkiaJuceComponent : public Component
{
public:
    KDJSkiaJuceComponent() = default;
    ~KDJSkiaJuceComponent() override;

    void paint(Graphics& g) override;
    // Subclasses draw here, in the component's own coordinates. (A subclass overriding only this one
    // brings the other back with `using KDJSkiaJuceComponent::paint;`.)
    virtual void paint(gfx::Canvas* canvas);

    const Image& getImage() const { return image; }
    float getCachedScale() const { return cachedScale; }
    bool hasSurface() const { return surface != nullptr; }

private:
    // Over the image's pixels; goes before the image does.
    std::unique_ptr<gfx::Surface> surface;
    float cachedScale = 1.0f;
    Image image;
    int cachedWidth = 0;
    int cachedHeight = 0;
};
} // namespace juce
