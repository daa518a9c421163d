#ifndef ZELVAN_LOCALTEXT_H
#define ZELVAN_LOCALTEXT_H

#include <QString>
#include <string>

namespace zelvan {

// The one crossing between Qt's text and the engine's 8-bit text in the
// locale's encoding (UTF-8 on this platform).
QString ToQt(const std::string& text);
std::string ToLocal8Bit(const QString& text);

}  // namespace zelvan

#endif  // ZELVAN_LOCALTEXT_H
