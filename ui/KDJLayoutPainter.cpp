/*
 * Draws two layers, background then labels, from the newest published state. Each paint compares
 * that state with the one painted last and rereads just the layers it affects.
 */
#include "KDJLayoutPainter.h"

#include "KDJLanguage.h"

#include "gfx/Canvas.h"

#include <string>
#include <utility>

namespace
{
// A static, because the lookups hand back references that must outlive this call.
const nlohmann::json& noDocument()
{
    static const nlohmann::json null;
    return null;
}
} // namespace

KDJLayoutPainter::KDJLayoutPainter(int language, int theme, bool isAdvanced, std::shared_ptr<KDDrawingData> d)
    : advanced(isAdvanced), drawing(std::move(d))
{
    mover.staging = {language, theme, {}};
    mover.publish();
    // Starting equal to the published state is harmless: the first paint still reads both layers
    // because they are empty.
    last = mover.staging;
}

void KDJLayoutPainter::paint(gfx::Canvas& canvas)
{
    const KDJLayoutData& data = mover.consume();
    const bool sameLook = data.theme == last.theme && data.hiddenParameters == last.hiddenParameters;
    const std::string variant = data.theme == 1 ? "dark" : "default";

    if (!(sameLook && data.language == last.language && !labels.empty()))
    {
        if (data.language != 0)
            drawing->json()->mergeTranslationsOnce();
        const std::string code(KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(data.language)));
        // Held in a local so that node, a reference into the document, stays valid until fromJSON
        // has read it.
        const auto document = drawing->json()->document();
        const auto& node = KDDrawingData::findLabels(
            KDDrawingData::find(document ? *document : noDocument(), {advanced ? "clump-labels-adv" : "clump-labels"}),
            code);
        labels = KDDrawingData::fromJSON(node, variant, data.hiddenParameters);
        ++labelCount;
    }

    // Language is left out here: changing it rereads the labels but keeps the background.
    if (!(sameLook && !background.empty()))
    {
        const auto document = drawing->json()->document();
        const auto& node = KDDrawingData::find(document ? *document : noDocument(), {advanced ? "bg-adv" : "bg"});
        background = KDDrawingData::fromJSON(node, variant, data.hiddenParameters);
        ++backgroundCount;
    }

    background.draw(canvas);
    labels.draw(canvas);
    last = data;
}
