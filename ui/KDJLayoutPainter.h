#pragma once

#include "KDDrawingData.h"
#include "KDDrawingLayer.h"
#include "QRVDataMover.h"

#include <memory>
#include <set>

namespace gfx
{
class Canvas;
}

// What the editor hands the layout artwork: the language (0 is English), the theme (1 dark, anything else
// light) and the parameters whose controls are hidden.
struct KDJLayoutData
{
    int language = 0;
    int theme = 0;
    std::set<unsigned> hiddenParameters;

    bool operator==(const KDJLayoutData&) const = default;
};

// Paints the window's static artwork, the background and the group labels, for the newest published state.
// Elements are read from the drawing document only when the language, theme or hidden set changes (or while
// a layer reads as empty), not on every paint. The layout component draws through one of these.
class KDJLayoutPainter
{
public:
    KDJLayoutPainter(int language, int theme, bool advanced,
                     std::shared_ptr<KDDrawingData> drawing = KDDrawingData::getInstance());

    // Producer side (the editor, on the message thread): edit staging(), then publish().
    KDJLayoutData& staging() { return mover.staging; }
    void publish() { mover.publish(); }

    // Consumer side (the thread that paints).
    void paint(gfx::Canvas& canvas);

    const KDDrawingLayer& backgroundLayer() const { return background; }
    const KDDrawingLayer& labelLayer() const { return labels; }
    // How often each layer was read from the document: what a change of state costs.
    int backgroundBuilds() const { return backgroundCount; }
    int labelBuilds() const { return labelCount; }

private:
    const bool advanced;
    QRVDataMover<KDJLayoutData> mover;
    KDJLayoutData last;
    KDDrawingLayer background;
    KDDrawingLayer labels;
    std::shared_ptr<KDDrawingData> drawing;
    int backgroundCount = 0;
    int labelCount = 0;
};
