#include "JapaneseFont.h"

#include <QFont>
#include <QStringList>

void InstallJapaneseFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}
