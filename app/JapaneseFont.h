#pragma once

// The windows are designed in "ＭＳ Ｐゴシック"; where it is missing, a proportional Japanese
// gothic of the same kind stands in, so that no caption shows empty boxes.
void InstallJapaneseFontSubstitutes();
