#include "KDJRenderTree.h"

#include "KDJGLCalls.h"

#include <cairo.h>

#include <cmath>
#include <new>

namespace juce
{
using namespace juce::gl;
using Scaffold = KDJSkiaComponent::Scaffold;

namespace
{
// A moved node is repainted at its new sub-pixel offset once it has kept still this long (the move's own
// frame counts as the first).
constexpr std::int32_t settleFrames = 3;
// The software path has no texture limit; this only keeps a runaway size from asking for gigabytes.
constexpr int softwareMaxSize = 16384;

// Where the content of a node lives besides its surface: GL textures and targets, or nothing.
class ContentStore
{
public:
    virtual ~ContentStore() = default;
    virtual bool hasContent(Scaffold&) = 0;
    virtual bool hasTarget(Scaffold&) = 0;
    virtual int maxSize() = 0;
    virtual void drop(Scaffold&) = 0;
    virtual void make(Scaffold&, int width, int height) = 0;
    virtual void applyOpacity(Scaffold&) = 0;
    virtual void move(Scaffold&, Point<float> position) = 0;
    virtual void setTargetAlpha(Scaffold&) = 0;
    virtual void upload(Scaffold&, Point<float> position) = 0;
};

class GLStore final : public ContentStore
{
public:
    explicit GLStore(KDJGPUContext& c) : context(c) {}

    bool hasContent(Scaffold& s) override { return s.texture.lock() != nullptr; }
    bool hasTarget(Scaffold& s) override { return s.renderTarget.lock() != nullptr; }
    int maxSize() override { return context.getMaxTextureSize(); }

    void drop(Scaffold& s) override
    {
        if (auto texture = s.texture.lock())
            texture->requestRelease();
        s.texture.reset();
        if (auto target = s.renderTarget.lock())
            target->requestRelease();
        s.renderTarget.reset();
    }

    void make(Scaffold& s, int width, int height) override
    {
        auto texture = std::make_shared<KDJTexture>(width, height);
        if (auto old = s.texture.lock())
            old->requestRelease();
        s.texture = texture;
        context.registerResource(texture);
        if (auto target = s.renderTarget.lock())
        {
            target->width = static_cast<float>(width);
            target->height = static_cast<float>(height);
            target->attachTexture();
        }
    }

    void applyOpacity(Scaffold& s) override
    {
        auto target = s.renderTarget.lock();
        if (s.lastAlpha < 1.0f && target == nullptr)
        {
            const auto texture = s.texture.lock();
            if (texture == nullptr)
                return;
            auto created = KDJRenderTarget::create(texture->position, static_cast<float>(texture->width),
                                                   static_cast<float>(texture->height));
            s.renderTarget = created;
            created->attachTexture();
            context.registerResource(created);
        }
        else if (!(s.lastAlpha < 1.0f) && target != nullptr)
        {
            target->requestRelease();
            s.renderTarget.reset();
        }
    }

    void move(Scaffold& s, Point<float> position) override
    {
        if (auto texture = s.texture.lock())
            texture->position = position;
        placeTarget(s, position);
    }

    void setTargetAlpha(Scaffold& s) override
    {
        if (auto target = s.renderTarget.lock(); target != nullptr && target->texture != nullptr)
            target->texture->alpha = s.lastAlpha;
    }

    void upload(Scaffold& s, Point<float> position) override
    {
        if (auto texture = s.texture.lock())
            texture->upload(s.pixels.data(), position.x, position.y);
        placeTarget(s, position);
    }

private:
    static void placeTarget(Scaffold& s, Point<float> position)
    {
        if (auto target = s.renderTarget.lock())
        {
            target->position = position;
            if (target->texture != nullptr)
                target->texture->position = position;
        }
    }

    KDJGPUContext& context;
};

class SoftwareStore final : public ContentStore
{
public:
    bool hasContent(Scaffold& s) override { return s.surface != nullptr; }
    bool hasTarget(Scaffold&) override { return false; }
    int maxSize() override { return softwareMaxSize; }
    void drop(Scaffold&) override {}
    void make(Scaffold&, int, int) override {}
    void applyOpacity(Scaffold&) override {}
    void move(Scaffold&, Point<float>) override {}
    void setTargetAlpha(Scaffold&) override {}
    void upload(Scaffold&, Point<float>) override {}
};

void clearSurface(gfx::Canvas& canvas)
{
    canvas.clear(0);
}

// The part of the component that gets pixels: what shows of it, in whole points of its own coordinates. A
// long list inside a small viewport then costs only the viewport, and never meets the texture size limit.
Rectangle<int> contentArea(const Scaffold& s)
{
    const auto visible = s.clip.getIntersection(
        {0.0f, 0.0f, static_cast<float>(s.bounds.getWidth()), static_cast<float>(s.bounds.getHeight())});
    return visible.isEmpty() ? Rectangle<int>() : visible.getSmallestIntegerContainer();
}

void repaint(Scaffold& s, ContentStore& store, Point<float> contentOrigin)
{
    s.changed = true;
    // floor, not truncation: the spare pixel column and row of the content sit right and below, so the
    // sub-pixel remainder must never be negative.
    const auto position = s.lastPosition.value;
    const Point<float> whole(std::floor(position.x), std::floor(position.y));
    const auto fraction = position - whole;
    const bool offsetChanged = !s.fractionalOffset.isValid() || s.fractionalOffset.value != fraction;
    if (offsetChanged)
        s.fractionalOffset = fraction;

    // Set on every repaint: the visible part's origin moves with scrolling as well.
    auto& canvas = s.surface->canvas();
    canvas.resetMatrix();
    canvas.translate(fraction.x, fraction.y);
    canvas.scale(s.lastScale, s.lastScale);
    canvas.translate(-contentOrigin.x, -contentOrigin.y);
    s.settleCounter = 0;

    const auto saved = canvas.save();
    clearSurface(canvas);
    const auto clip = s.lastClip.value;
    canvas.clipRect(gfx::Rect {clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()}, gfx::ClipOp::intersect,
                    true);
    if (const auto painter = s.getPainter())
    {
        // Nothing escapes the drawing thread: a painter that fails leaves the node cleared.
        try
        {
            painter->paint(&canvas);
        }
        catch (...)
        {
            canvas.restoreToCount(saved);
            clearSurface(canvas);
        }
    }
    canvas.restoreToCount(saved);
    cairo_surface_flush(s.surface->nativeHandle());

    // The surface's place is kept on both paths, so the editor can switch between them at any frame.
    s.surfacePosition = whole;
    store.upload(s, whole);
}

// Forgets the node's content and what it was made for, so that a painter installed later paints it anew.
void dropContent(Scaffold& s, ContentStore& store)
{
    if (s.surface != nullptr || store.hasContent(s) || store.hasTarget(s))
        s.changed = true;
    s.surface.reset();
    s.pixels.freeArray();
    store.drop(s);
    s.lastWidth = 0;
    s.lastHeight = 0;
    s.lastClip.clear();
    s.lastPosition.clear();
}

void renderNode(Scaffold& s, ContentStore& store, float renderingScale, float pixelScale)
{
    // A container that draws nothing itself (a list, a viewport) shows only its children: it costs no
    // memory, no upload and no quad, however much of the window it covers. A translucent one keeps its
    // content, which its subtree is flattened into.
    if (s.getPainter() == nullptr && !(s.alpha < 1.0f))
    {
        dropContent(s, store);
        s.lastAlpha = s.alpha;
        return;
    }

    const auto content = contentArea(s);
    const auto width = content.getWidth();
    const auto height = content.getHeight();
    const bool sameGeometry = width == s.lastWidth && height == s.lastHeight && pixelScale == s.lastScale;
    bool forceOpacity = false;

    if (!(sameGeometry && store.hasContent(s)))
    {
        // One pixel more than the scaled size, for the sub-pixel offset of the content.
        const auto pixelWidth = std::ceil(static_cast<double>(width) * pixelScale + 1.0);
        const auto pixelHeight = std::ceil(static_cast<double>(height) * pixelScale + 1.0);
        const bool empty = width <= 0 || height <= 0 || !(pixelScale > 0.0f) || pixelWidth > store.maxSize()
                        || pixelHeight > store.maxSize();
        if (empty && sameGeometry && s.surface == nullptr && !store.hasTarget(s))
            return; // still nothing to show: no need to recomposite anything around it
        s.changed = true;
        s.lastWidth = width;
        s.lastHeight = height;
        s.lastScale = pixelScale;
        s.dirty.exchange(true);
        if (!empty)
        {
            const auto w = static_cast<int>(pixelWidth);
            const auto h = static_cast<int>(pixelHeight);
            store.make(s, w, h);
            s.surface.reset();
            try
            {
                s.pixels.allocateArray(static_cast<unsigned>(w) * static_cast<unsigned>(h) * 4u);
                s.surface = gfx::Surface::wrap(s.pixels.data(), w, h, static_cast<size_t>(w) * 4);
            }
            catch (const std::bad_alloc&)
            {
                s.surface.reset();
            }
        }
        else
        {
            s.surface.reset();
        }
        if (s.surface == nullptr)
        {
            s.pixels.freeArray();
            store.drop(s);
            return;
        }
        forceOpacity = !store.hasTarget(s);
    }

    if (s.alpha != s.lastAlpha || forceOpacity)
    {
        s.changed = true;
        s.lastAlpha = s.alpha;
        store.applyOpacity(s);
    }

    if (s.surface == nullptr)
        return;
    const bool dirty = s.dirty.exchange(false);
    const bool clipChanged = !s.lastClip.isValid() || s.lastClip.value != s.clip;
    if (clipChanged)
        s.lastClip = s.clip;
    const auto contentOrigin = content.getPosition().toFloat();
    const auto position = (s.editorPosition + contentOrigin) * renderingScale;

    bool needsPaint = false;
    if (!s.lastPosition.isValid() || s.lastPosition.value != position)
    {
        s.lastPosition = position;
        if (dirty || clipChanged)
        {
            needsPaint = true;
        }
        else
        {
            // Only moved: draw the old content at the new place now, repaint it sharp once it settles.
            s.changed = true;
            const auto offset = s.fractionalOffset.isValid() ? s.fractionalOffset.value : Point<float>();
            s.surfacePosition = position - offset;
            store.move(s, s.surfacePosition);
            s.settleCounter = 1;
        }
    }
    else if (dirty || clipChanged)
    {
        needsPaint = true;
    }
    else if (s.settleCounter > 0)
    {
        if (s.settleCounter < settleFrames)
            ++s.settleCounter;
        needsPaint = s.settleCounter >= settleFrames;
    }
    store.setTargetAlpha(s);

    if (needsPaint)
        repaint(s, store, contentOrigin);
}

bool subtreeChanged(const Scaffold& s)
{
    if (s.changed)
        return true;
    for (const auto& child : s.children)
        if (child.scaffold != nullptr && subtreeChanged(*child.scaffold))
            return true;
    return false;
}

bool sameChildren(const std::vector<KDJRenderNode>& a, const std::vector<KDJRenderNode>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].scaffold != b[i].scaffold)
            return false;
    return true;
}

void renderSoftware(Scaffold& s, SoftwareStore& store, float scale, float pixelScale)
{
    renderNode(s, store, scale, pixelScale);
    for (auto& child : s.children)
        if (child.scaffold != nullptr)
            renderSoftware(*child.scaffold, store, scale, pixelScale);
}
} // namespace

void markRenderNodesChanged(Scaffold& scaffold, const KDJRenderNode& node)
{
    if (!sameChildren(scaffold.children, node.children))
        scaffold.changed = true;
    scaffold.alpha = node.alpha;
    scaffold.visible = node.visible;
    scaffold.focusState = node.focusState;
    scaffold.bounds = node.bounds;
    scaffold.editorPosition = node.editorPosition;
    scaffold.clip = node.clip;
    scaffold.children = node.children;
    for (const auto& child : node.children)
        if (child.scaffold != nullptr)
            markRenderNodesChanged(*child.scaffold, child);
}

void renderSkiaNode(Scaffold& scaffold, KDJGPUContext* context)
{
    if (context == nullptr || !context->isUsable())
        return;
    GLStore store(*context);
    renderNode(scaffold, store, context->renderingScale, context->renderingScale * context->uiScale);
}

void renderSkiaTree(Scaffold& scaffold, KDJGPUContext* context)
{
    if (context == nullptr || !context->isUsable())
        return;
    renderSkiaNode(scaffold, context);
    for (auto& child : scaffold.children)
        if (child.scaffold != nullptr)
            renderSkiaTree(*child.scaffold, context);
}

void compositeSkiaTree(Scaffold& scaffold, KDJGPUContext* context)
{
    if (context == nullptr || !context->isUsable())
        return;
    auto& quad = *context->quadRenderer;
    const auto texture = scaffold.texture.lock();
    if (const auto target = scaffold.renderTarget.lock())
    {
        // Unchanged inside: the flattened subtree of the last frame is still right.
        if (subtreeChanged(scaffold))
        {
            context->pushRenderTarget(target.get());
            KDJGL::call(glClearColor, 0.0f, 0.0f, 0.0f, 0.0f);
            KDJGL::call(glClear, GL_COLOR_BUFFER_BIT);
            if (texture != nullptr)
                quad.drawTexture(*texture);
            scaffold.changed = false;
            for (auto& child : scaffold.children)
                if (child.scaffold != nullptr)
                    compositeSkiaTree(*child.scaffold, context);
            context->popRenderTarget();
        }
        if (target->texture != nullptr)
            quad.drawTexture(*target->texture);
        return;
    }
    if (texture != nullptr)
        quad.drawTexture(*texture);
    scaffold.changed = false;
    for (auto& child : scaffold.children)
        if (child.scaffold != nullptr)
            compositeSkiaTree(*child.scaffold, context);
}

void renderSkiaTreeSoftware(Scaffold& scaffold, float scale, float uiScale)
{
    SoftwareStore store;
    renderSoftware(scaffold, store, scale, scale * uiScale);
}

void compositeSkiaTreeSoftware(Scaffold& scaffold, gfx::Canvas& canvas)
{
    const bool layered = scaffold.lastAlpha < 1.0f;
    const auto saved = canvas.saveCount();
    const auto x = std::round(scaffold.surfacePosition.x);
    const auto y = std::round(scaffold.surfacePosition.y);
    if (layered)
    {
        std::optional<gfx::Rect> bounds;
        if (scaffold.surface != nullptr)
            bounds = gfx::Rect::ofXYWH(x, y, static_cast<float>(scaffold.surface->width()),
                                       static_cast<float>(scaffold.surface->height()));
        canvas.saveLayer(scaffold.lastAlpha, std::nullopt, bounds);
    }
    if (scaffold.surface != nullptr)
        canvas.drawSurface(*scaffold.surface, x, y);
    scaffold.changed = false;
    for (auto& child : scaffold.children)
        if (child.scaffold != nullptr)
            compositeSkiaTreeSoftware(*child.scaffold, canvas);
    canvas.restoreToCount(saved);
}
} // namespace juce
