#include "dialogfont.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFontMetrics>
#include <QString>

namespace zelvan {
namespace {

// Whether a family draws Latin letters in widths of their own, as MS UI Gothic
// does: the label widths of the template leave no room for a fixed pitch.
bool HasProportionalLetters(const QString& family) {
  const QFontMetrics metrics(QFont(family, 9));
  return metrics.horizontalAdvance(QLatin1Char('i')) < metrics.horizontalAdvance(QLatin1Char('M'));
}

// The face where fontconfig has it (or an alias of it); otherwise the first of
// the Japanese faces that fontconfig ranks for it whose letters are
// proportional, or failing that its first choice: the desktop's Japanese font.
QString DialogFontFamily(const char* face) {
  const QString wanted = QString::fromUtf8(face);
  const QByteArray request = wanted.toUtf8() + ":lang=ja";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request.constData()));
  if (pattern == nullptr) return wanted;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* ranked = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (ranked == nullptr) return wanted;

  QString first;
  QString chosen;
  for (int i = 0; i < ranked->nfont && chosen.isEmpty(); ++i) {
    FcLangSet* langs = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetLangSet(ranked->fonts[i], FC_LANG, 0, &langs) != FcResultMatch ||
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangEqual ||
        FcPatternGetString(ranked->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
      continue;
    const QString family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (first.isEmpty()) first = family;
    if (HasProportionalLetters(family)) chosen = family;
  }
  FcFontSetDestroy(ranked);
  if (!chosen.isEmpty()) return chosen;
  return first.isEmpty() ? wanted : first;
}

}  // namespace

QFont DialogFont(const char* face, double pointSize) {
  QFont font(DialogFontFamily(face));
  font.setPointSizeF(pointSize);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

}  // namespace zelvan
