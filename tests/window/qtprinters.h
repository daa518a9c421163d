#ifndef ZELVAN_QTPRINTERS_H
#define ZELVAN_QTPRINTERS_H

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

// Readable failure messages for the Qt values that the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}
inline void PrintTo(const QVariant& value, std::ostream* out) {
  *out << (value.isValid() ? '"' + value.toString().toStdString() + '"' : "(absent)");
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
  *out << '(' << point.x() << ", " << point.y() << ')';
}
inline void PrintTo(const QMargins& margins, std::ostream* out) {
  *out << "margins " << margins.left() << ',' << margins.top() << ',' << margins.right() << ','
       << margins.bottom();
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

#endif  // ZELVAN_QTPRINTERS_H
