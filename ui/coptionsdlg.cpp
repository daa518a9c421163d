#include "coptionsdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "localtext.h"
#include "optionnames.h"
#include "platformpaths.h"
#include "windowoptions.h"

namespace zelvan {
namespace {

constexpr const char* kFolderTitle = "出力フォルダの選択";
constexpr const char* kExceptTitle = "除外するアドレスのファイルの選択";

}  // namespace

COptionsDlg::COptionsDlg(const PassOptions& options, FileChooser& chooser, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      given_(options),
      chooser_(chooser) {
  // A window does not inherit its parent's font, and the desktop's may be a
  // fixed-pitch face: the dialog speaks as the main window does, from its
  // first control on, since the out folder's width is measured in it.
  if (parent != nullptr) setFont(parent->font());
  setWindowTitle(QStringLiteral("オプション"));
  auto* form = new QFormLayout;

  form_ = new QComboBox(this);
  form_->setObjectName(QStringLiteral("format"));
  for (const Form& row : Forms()) {
    form_->addItem(ToQt(std::string(row.name) + " : " + row.windowText),
                   QString::fromLatin1(row.name));
    if (row.id == options.form) form_->setCurrentIndex(form_->count() - 1);
  }
  form->addRow(QStringLiteral("行の形式(&F) :"), form_);

  family_ = new QButtonGroup(this);
  auto* families = new QHBoxLayout;
  const char* familyTexts[] = {"IPv4(&4)", "IPv6(&6)", "IPv4 と IPv6(&B)"};
  for (std::size_t i = 0; i < kFamilyNames.size(); ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(familyTexts[i]), this);
    button->setObjectName(QString::fromLatin1(kFamilyNames[i].name));
    button->setChecked(kFamilyNames[i].value == options.family);
    family_->addButton(button, static_cast<int>(i));
    families->addWidget(button);
  }
  families->addStretch();
  form->addRow(QStringLiteral("アドレス :"), families);

  merge_ =
      new QCheckBox(QStringLiteral("各レジストリの部分を、最少のブロックにまとめる(&M)"), this);
  merge_->setObjectName(QStringLiteral("merge"));
  merge_->setChecked(options.merge);
  form->addRow(QString(), merge_);
  replace_ = new QCheckBox(QStringLiteral("追記せず、ファイルを一度に置き換える(&R)"), this);
  replace_->setObjectName(QStringLiteral("replace"));
  replace_->setChecked(options.replace);
  form->addRow(QString(), replace_);

  outDir_ = new QLineEdit(ToQt(options.outFolder), this);
  outDir_->setObjectName(QStringLiteral("outDir"));
  outDir_->setPlaceholderText(QStringLiteral("空欄: 各ファイルと同じフォルダ"));
  outDir_->setMinimumWidth(outDir_->fontMetrics().averageCharWidth() * 48);
  auto* browse = new QPushButton(QStringLiteral(" < < "), this);
  browse->setObjectName(QStringLiteral("outDirBrowse"));
  connect(browse, &QPushButton::clicked, this, &COptionsDlg::BrowseFolder);
  auto* folder = new QHBoxLayout;
  folder->addWidget(outDir_, 1);
  folder->addWidget(browse);
  auto* folderLabel = new QLabel(QStringLiteral("出力フォルダ(&O) :"), this);
  folderLabel->setBuddy(outDir_);
  form->addRow(folderLabel, folder);

  except_ = new QLineEdit(ToQt(options.exceptFile), this);
  except_->setObjectName(QStringLiteral("except"));
  except_->setPlaceholderText(
      QStringLiteral("空欄: なし（どのリストにも載せないアドレスのファイル）"));
  except_->setClearButtonEnabled(true);
  auto* chooseExcept = new QPushButton(QStringLiteral(" < < "), this);
  chooseExcept->setObjectName(QStringLiteral("exceptBrowse"));
  connect(chooseExcept, &QPushButton::clicked, this, &COptionsDlg::BrowseExceptFile);
  auto* exceptRow = new QHBoxLayout;
  exceptRow->addWidget(except_, 1);
  exceptRow->addWidget(chooseExcept);
  auto* exceptLabel = new QLabel(QStringLiteral("除外するアドレス(&E) :"), this);
  exceptLabel->setBuddy(except_);
  form->addRow(exceptLabel, exceptRow);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  problem_->setTextFormat(Qt::PlainText);
  QPalette warning = problem_->palette();
  warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
  problem_->setPalette(warning);
  problem_->hide();

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

PassOptions COptionsDlg::options() const {
  PassOptions options = given_;
  if (const auto form = LineFormNamed(ToLocal8Bit(form_->currentData().toString())))
    options.form = *form;
  const int family = family_->checkedId();
  if (family >= 0) options.family = kFamilyNames.at(static_cast<std::size_t>(family)).value;
  options.merge = merge_->isChecked();
  options.replace = replace_->isChecked();
  options.outFolder = ToLocal8Bit(outDir_->text());
  options.exceptFile = ToLocal8Bit(except_->text());
  return options;
}

QString COptionsDlg::Problem(QLineEdit*& edit) const {
  const QString folder = outDir_->text();
  edit = outDir_;
  if (!folder.isEmpty()) {
    const QFileInfo info(folder);
    if (info.isRelative())
      return QStringLiteral("出力フォルダ「%1」は / で始まる完全なパスで指定してください。")
          .arg(folder);
    if (!info.isDir())
      return QStringLiteral("出力フォルダ「%1」がありません。あるフォルダを選んでください。")
          .arg(folder);
  }
  const QString file = except_->text();
  edit = except_;
  if (file.isEmpty()) return {};
  // The window may be started from any folder: only a full path names one
  // file.
  if (QFileInfo(file).isRelative())
    return QStringLiteral(
               "除外するアドレスのファイル「%1」は / で始まる完全なパスで指定してください。")
        .arg(file);
  PassOptions chosen = given_;
  chosen.exceptFile = ToLocal8Bit(file);
  AddressFileError error;
  if (!ReadExceptFile(chosen, &error)) return ToQt(ExceptFileProblem(error));
  return {};
}

void COptionsDlg::accept() {
  QLineEdit* edit = nullptr;
  const QString problem = Problem(edit);
  if (!problem.isEmpty()) {
    problem_->setText(problem);
    problem_->show();
    edit->setFocus();
    edit->selectAll();
    return;
  }
  QDialog::accept();
}

void COptionsDlg::BrowseFolder() {
  const std::optional<std::string> chosen =
      chooser_.GetExistingFolder(kFolderTitle, ToLocal8Bit(outDir_->text()));
  if (chosen) outDir_->setText(ToQt(*chosen));
}

void COptionsDlg::BrowseExceptFile() {
  OpenFileRequest request;
  request.title = kExceptTitle;
  request.filters = {{"全てのファイル(*.*)", {kEveryFile}}, {"テキストファイル(*.txt)", {"*.txt"}}};
  const QFileInfo current(except_->text());
  if (!except_->text().isEmpty()) {
    request.initialFolder = ToLocal8Bit(current.path());
    request.initialFileName = ToLocal8Bit(current.fileName());
  }
  request.fileMustExist = true;
  const std::optional<std::string> chosen = chooser_.GetOpenFileName(request);
  if (chosen && !chosen->empty()) except_->setText(ToQt(*chosen));
}

}  // namespace zelvan
