#pragma once
// A button glyph as the form descriptions give it: a strip of images of equal width side by
// side, the first the normal one, the second (when there is one) the disabled one. The
// colour of the strip's bottom-left pixel is transparent.

#include <QImage>
#include <QPixmap>

constexpr int MaxGlyphs = 4;

struct TGlyphImages {
    QPixmap Normal;
    // Null when the strip has a single image.
    QPixmap Disabled;
};

// Count is clamped to 1 to MaxGlyphs; a null strip gives null images.
TGlyphImages SplitGlyphStrip(const QImage& Strip, int Count);
