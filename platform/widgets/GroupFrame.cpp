/*
 * Draws a group box in layers whose order matters: the etched frame, a patch of window colour that
 * breaks its top edge, then the caption on the patch.
 */
#include "GroupFrame.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {

constexpr int CaptionLeft = 8;
constexpr int CaptionPadding = 1;

} // namespace

void PaintGroupFrame(QGroupBox& Box)
{
    QPainter painter(&Box);
    const QFontMetrics metrics = Box.fontMetrics();
    // With a font height of 16 the frame starts at y 8, halfway down the caption line that begins
    // at y 0.
    const QRect frame = Box.rect().adjusted(0, metrics.height() / 2, 0, 0);
    qDrawShadeRect(&painter, frame, Box.palette(), true, 1, 0);
    if (Box.title().isEmpty())
        return;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine |
                      (Box.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &Box) ? Qt::TextShowMnemonic
                                                                                           : Qt::TextHideMnemonic);
    const QRect text = metrics.boundingRect(QRect(CaptionLeft + CaptionPadding, 0, Box.width(), metrics.height()),
                                            flags, Box.title());
    // Covers the frame line behind the caption and CaptionPadding beyond it on both sides, so the
    // line doesn't touch the letters.
    painter.fillRect(text.adjusted(-CaptionPadding, 0, CaptionPadding, 0), Box.palette().window());
    Box.style()->drawItemText(&painter, text, flags, Box.palette(), Box.isEnabled(), Box.title(),
                              QPalette::WindowText);
}
