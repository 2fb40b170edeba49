#pragma once

class QGroupBox;

// Paints Box as the native group box looks: an etched frame whose top edge runs through the
// middle of the caption line, the caption (with its accelerator underlined) on that edge, and
// nothing inside, so that the parent's colour shows through as it does around the box.
void PaintGroupFrame(QGroupBox& Box);
