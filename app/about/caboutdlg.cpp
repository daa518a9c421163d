#include "caboutdlg.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "appicon.h"
#include "dialogfont.h"
#include "dialogunits.h"

namespace zelvan {
namespace {

constexpr Place kAboutSize{0, 0, 170, 62};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromUtf8("Zelvan について"));
  setFont(DialogFont());
  const DialogUnits units(font());
  setFixedSize(units.Map(kAboutSize).size());

  auto* icon = new QLabel(this);
  icon->setGeometry(units.Map({14, 14, 21, 20}));
  const int side = std::min(icon->width(), icon->height());
  icon->setPixmap(AppIcon().pixmap(QSize(side, side), devicePixelRatioF()));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const auto text = [&](const char* utf8, const Place& place) {
    auto* label = new QLabel(QString::fromUtf8(utf8), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(units.Map(place));
  };
  text("Zelvan、バージョン 1.0", {42, 14, 114, 8});
  text("国別 ipv4 Deny list  を作成する。", {42, 26, 114, 8});

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(units.Map({113, 41, 50, 14}));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void RunAboutBox() {
  CAboutDlg about;
  about.exec();
}

}  // namespace zelvan
