// The Options dialog, driven by its controls: what it stores, what the log
// pane says, and that a Write with options writes what zelvan-deny writes.
#include "coptionsdlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "czelvandlg.h"
#include "loglines.h"
#include "modalcloser.h"
#include "optionnames.h"
#include "passreport.h"
#include "qtprinters.h"
#include "recordingboxes.h"
#include "scriptedchooser.h"
#include "settingsfolder.h"
#include "windowoptions.h"
#include "withoutprovenance.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

const QString kApplication = QStringLiteral("Zelvan");
// Addresses of the operator's own against the examples' CN records: inside
// records, across a record's start and its end, a whole record, and outside
// them all.
constexpr const char* kOurAddresses =
    "# our own\n"
    "1.0.1.77\n"
    "1.0.2.0/24  # half of a record\n"
    "1.2.0.0/24\n"
    "1.2.1.0/24\n"
    "5.180.8.0/22\n"
    "36.0.0.0/9\n"
    "9.9.9.9\n"
    "\n"
    "2400:c000::5\n"
    "2400:c000:1000::/36\n"
    "2001:db8::/48\n";
constexpr const char* kRegistries[] = {"afrinic", "apnic", "arin", "lacnic", "ripencc"};

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder, by its path, with its bytes.
std::map<QString, QByteArray> FilesUnder(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator each(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (each.hasNext()) {
    const QString path = each.next();
    files[path] = ReadFile(path);
  }
  return files;
}

void CopyExamples(const QString& folder) {
  for (const char* registry : kRegistries) {
    const QString name = QStringLiteral("delegated-%1-extended-latest").arg(registry);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVAN_EXAMPLES_DIR "/") + name,
                            folder + QLatin1Char('/') + name));
  }
}

// The choices a user makes in the dialog.
struct Choice {
  const char* form = "apache";
  const char* family = "ipv4";
  bool merge = false;
  bool replace = false;
  bool outFolder = false;
  bool except = false;  // the file of addresses that no list covers
};

// Makes the choice through the dialog's controls and presses OK.
void Choose(QWidget* window, const Choice& choice, const QString& outFolder,
            const QString& exceptFile) {
  auto* dialog = qobject_cast<COptionsDlg*>(window);
  ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
  auto* form = dialog->findChild<QComboBox*>(QStringLiteral("format"));
  const int index = form->findData(QString::fromLatin1(choice.form));
  ASSERT_GE(index, 0) << choice.form;
  form->setCurrentIndex(index);
  QTest::mouseClick(dialog->findChild<QRadioButton*>(QString::fromLatin1(choice.family)),
                    Qt::LeftButton);
  for (const auto& [name, on] : {std::pair{"merge", choice.merge}, {"replace", choice.replace}}) {
    auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(name));
    // On its box: the row is wider than the text, and a click past the text
    // misses it.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
  }
  auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("outDir"));
  folder->setText(choice.outFolder ? outFolder : QString());
  dialog->findChild<QLineEdit*>(QStringLiteral("except"))
      ->setText(choice.except ? exceptFile : QString());
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QTest::mouseClick(buttons->buttons().at(0), Qt::LeftButton);  // OK
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }

  // A fresh folder with a copy of the example files as the five sources and
  // an empty out folder beside them, and settings that name the sources.
  void Prepare() {
    dlg_.reset();
    store_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = dir_->filePath(QStringLiteral("data"));
    out_ = dir_->filePath(QStringLiteral("out"));
    QDir().mkpath(data_);
    QDir().mkpath(out_);
    CopyExamples(data_);
    // In a folder whose name the shell would split.
    QDir().mkpath(dir_->filePath(QStringLiteral("our own")));
    except_ = dir_->filePath(QStringLiteral("our own/addresses"));
    WriteExceptFile(kOurAddresses);
    QByteArray ini = "[Search]\n";
    int n = 1;
    for (const char* registry : kRegistries) {
      ini += (n == 1 ? QByteArray("txtInPath") : "txtInPath" + QByteArray::number(n)) + '=' +
             data_.toUtf8() + "/delegated-" + registry + "-extended-latest\n";
      ++n;
    }
    settings_.WriteFile(kApplication, ini);
  }

  void WriteExceptFile(const QByteArray& text) const {
    QFile file(except_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
  }

  void AddSettings(const QByteArray& lines) const {
    settings_.WriteFile(kApplication, ReadFile(settings_.File(kApplication)) + lines);
  }

  void Open() {
    store_ = std::make_unique<SettingsStore>(QString::fromLatin1(SettingsFolder::kOrganization),
                                             kApplication);
    dlg_ = std::make_unique<CZelvanDlg>(*store_, boxes_, chooser_);
    dlg_->show();
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  }

  // Opens the Options dialog from the keyboard and makes the choice in it.
  void ChooseByKeyboard(const Choice& choice) {
    int shown = 0;
    ModalCloser closer([&](QWidget* window) {
      ++shown;
      Choose(window, choice, out_, except_);
    });
    QTest::keyClick(dlg_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(shown, 1);
  }

  QVariant Stored(const char* entry) const {
    return settings_.Value(kApplication, QStringLiteral("Options/") + QLatin1String(entry));
  }
  std::string Log() const { return dlg_->GetDlgItemText(1001); }
  void Write1() {
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg_->GetDlgItem(1000)), Qt::LeftButton);
  }

  SettingsFolder settings_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString data_;
  QString out_;
  QString except_;
  RecordingBoxes boxes_;
  ScriptedChooser chooser_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<CZelvanDlg> dlg_;
};

// Every choice of the dialog against zelvan-deny run with the options of the
// same names over a copy of the same files: the lists are equal byte for
// byte. A replacing Write runs over an old list twice and must leave one
// run's list.
TEST_F(OptionsTest, EachChoice_WritesWhatZelvanDenyWritesWithTheSameOptions) {
  struct Case {
    const char* name;
    Choice choice;
    std::vector<std::string> cliOptions;
  };
  std::vector<Case> cases;
  for (const Form& row : Forms()) {
    const char* name = row.name;
    Choice choice;
    choice.form = name;
    cases.push_back({name, choice, {"--format", name}});
  }
  cases.push_back({"ipv6", {"apache", "ipv6"}, {"--family", "ipv6"}});
  cases.push_back(
      {"both families", {"apache24", "both"}, {"--format", "apache24", "--family", "both"}});
  cases.push_back(
      {"merged", {"cidr", "both", true}, {"--format", "cidr", "--family", "both", "--merge"}});
  cases.push_back({"replaced", {"apache", "ipv4", false, true}, {"--replace"}});
  cases.push_back({"into a folder",
                   {"nft", "both", false, false, true},
                   {"--format", "nft", "--family", "both"}});
  cases.push_back({"nginx, both families, replaced",
                   {"nginx", "both", false, true},
                   {"--format", "nginx", "--family", "both", "--replace"}});
  cases.push_back({"our addresses excepted", {"apache", "ipv4", false, false, false, true}, {}});
  cases.push_back({"our addresses excepted, merged cidr of both families",
                   {"cidr", "both", true, false, false, true},
                   {"--format", "cidr", "--family", "both", "--merge"}});
  cases.push_back({"our addresses excepted, nft of both families into a folder, replaced",
                   {"nft", "both", false, true, true, true},
                   {"--format", "nft", "--family", "both", "--replace"}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    Open();
    ChooseByKeyboard(c.choice);
    EXPECT_EQ(Stored("format"), QString::fromLatin1(c.choice.form));
    EXPECT_EQ(Stored("family"), QString::fromLatin1(c.choice.family));
    EXPECT_EQ(Stored("merge"), QString::number(c.choice.merge));
    EXPECT_EQ(Stored("replace"), QString::number(c.choice.replace));
    EXPECT_EQ(Stored("outDir"), c.choice.outFolder ? out_ : QString());
    EXPECT_EQ(Stored("except"), c.choice.except ? except_ : QString());

    // A form of a file per family: the file of the first family written.
    const Form& row = *FormNamed(c.choice.form);
    const QString file =
        QStringLiteral("/_") +
        QString::fromStdString(row.filePerFamily
                                   ? FamilyListName("CN", std::string(c.choice.family) == "ipv6")
                                   : std::string("CN")) +
        QString::fromLatin1(row.extension);
    const QString list = (c.choice.outFolder ? out_ : data_) + file;
    if (c.choice.replace) {
      QFile old(list);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("    Deny from 192.0.2.0/24\n");
    }
    Write1();
    if (c.choice.replace) Write1();
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text.toStdString();

    QTemporaryDir cli;
    CopyExamples(cli.path());
    std::vector<std::string> args = {"--dir", cli.path().toStdString()};
    args.insert(args.end(), c.cliOptions.begin(), c.cliOptions.end());
    if (c.choice.outFolder) {
      QDir().mkpath(cli.filePath(QStringLiteral("out")));
      args.insert(args.end(), {"--out", cli.filePath(QStringLiteral("out")).toStdString()});
    }
    const QString cliList =
        (c.choice.outFolder ? cli.filePath(QStringLiteral("out")) : cli.path()) + file;
    QByteArray notExcepted;
    if (c.choice.except) {
      // The addresses change the list: without them it would differ.
      std::vector<std::string> plain = args;
      plain.push_back("CN");
      std::ostringstream out, err;
      ASSERT_EQ(RunZelvanDeny(plain, out, err), kExitOk) << err.str();
      notExcepted =
          QByteArray::fromStdString(testing::WithoutProvenance(ReadFile(cliList).toStdString()));
      ASSERT_TRUE(QFile::remove(cliList));
      args.insert(args.end(), {"--except", except_.toStdString()});
    }
    args.push_back("CN");
    std::ostringstream out, err;
    ASSERT_EQ(RunZelvanDeny(args, out, err), kExitOk) << err.str();
    // A replaced list begins with lines that say what made it, when, and from
    // what; the window's name the window.
    const std::string cliText = ReadFile(cliList).toStdString();
    const std::string windowText = ReadFile(list).toStdString();
    const QByteArray expected = QByteArray::fromStdString(testing::WithoutProvenance(cliText));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(QByteArray::fromStdString(testing::WithoutProvenance(windowText)), expected);
    EXPECT_EQ(windowText.rfind("# Written by Zelvan ", 0) == 0, c.choice.replace) << windowText;
    EXPECT_EQ(cliText.rfind("# Written by zelvan-deny ", 0) == 0, c.choice.replace) << cliText;
    if (c.choice.except) {
      EXPECT_NE(notExcepted, expected);
    }

    // The reports follow the line of the options in force.
    PassOptions options = dlg_->options();
    const std::string inForce = OptionsInForce(options) + "\r\n";
    EXPECT_NE(Log().find(inForce), std::string::npos) << Log();
    EXPECT_NE(inForce.find(CommandLineOptions(options)), std::string::npos);
  }
}

TEST_F(OptionsTest, NeverOpened_NothingIsStoredAndTheLogSaysNothingOfOptions) {
  Open();
  Write1();
  EXPECT_FALSE(settings_.Keys(kApplication).join(' ').contains(QStringLiteral("Options")));
  EXPECT_EQ(Log().find("オプション"), std::string::npos) << Log();
  EXPECT_TRUE(QFile::exists(data_ + QStringLiteral("/_CN.deny")));
}

TEST_F(OptionsTest, StoredOptions_ComeBackAtTheNextStart_WithTheirLineInTheLog) {
  AddSettings("[Options]\nformat=nginx\nfamily=both\nmerge=0\nreplace=1\noutDir=\n");
  Open();
  EXPECT_EQ(dlg_->options().form, LineForm::kNginx);
  EXPECT_EQ(dlg_->options().family, Family::kBoth);
  EXPECT_TRUE(dlg_->options().replace);
  EXPECT_EQ(Log(), "オプション: --format nginx --family both --replace\r\n");

  // The dialog opens with them, and Cancel keeps them.
  ModalCloser closer([&](QWidget* window) {
    auto* form = window->findChild<QComboBox*>(QStringLiteral("format"));
    EXPECT_EQ(form->currentData().toString(), QStringLiteral("nginx"));
    EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("both"))->isChecked());
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("replace"))->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("merge"))->isChecked());
  });
  dlg_->OpenOptions();
  ASSERT_EQ(closer.shown.size(), 1u);
  EXPECT_EQ(dlg_->options().form, LineForm::kNginx);
  EXPECT_EQ(Stored("format"), QStringLiteral("nginx"));
}

// A " < < " leaves its count with no line end; the options line that a Write
// or the Options dialog then tells starts a line of its own, and a Write right
// after that line does not tell it again.
TEST_F(OptionsTest, AfterABrowsedCount_TheOptionsLineStandsOnALineOfItsOwn_Once) {
  const std::string line = "オプション: --format nginx\r\n";
  const std::string report = "CN 地域の Deny from を、\r\n";
  struct Case {
    const char* name;
    bool throughTheDialog;  // OK in the Options dialog between the " < < " and the Write
  };
  for (const Case& c : {Case{"Write after the count", false}, Case{"Options, then Write", true}}) {
    SCOPED_TRACE(c.name);
    Prepare();
    AddSettings("[Options]\nformat=nginx\n");
    Open();
    ASSERT_EQ(Log(), line);
    chooser_.nextFileName =
        (data_ + QStringLiteral("/delegated-ripencc-extended-latest")).toStdString();
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg_->GetDlgItem(1019)), Qt::LeftButton);
    const std::string count = Log();
    ASSERT_EQ(count.rfind("nBuff5 = ", 0), 0u) << count;
    ASSERT_EQ(count.find('\n'), std::string::npos) << count;

    if (c.throughTheDialog) {
      Choice nginx;
      nginx.form = "nginx";
      ChooseByKeyboard(nginx);
      EXPECT_EQ(Log(), count + "\r\n" + line);
    }
    Write1();
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, count.size() + 2 + line.size() + report.size()),
              count + "\r\n" + line + report)
        << log;
    EXPECT_EQ(log.find("オプション"), log.rfind("オプション")) << log;
  }
}

TEST_F(OptionsTest, UnreadableEntries_TakeTheirDefaults_EachWithALineThatSaysSo) {
  AddSettings("[Options]\nformat=Nginx\nfamily=ipv5\nmerge=yes\nreplace=1\n");
  Open();
  const PassOptions options = dlg_->options();
  EXPECT_EQ(options.form, LineForm::kApache);
  EXPECT_EQ(options.family, Family::kIpv4);
  EXPECT_FALSE(options.merge);
  EXPECT_TRUE(options.replace);  // the one entry that reads
  EXPECT_EQ(Log(),
            "設定 [Options] の format の値「Nginx」は読めないため、既定の apache を使います。\r\n"
            "設定 [Options] の family の値「ipv5」は読めないため、既定の ipv4 を使います。\r\n"
            "設定 [Options] の merge の値「yes」は読めないため、既定の 0 を使います。\r\n"
            "オプション: --replace\r\n");
}

TEST_F(OptionsTest, OutFolderThatIsNoFolder_KeepsTheDialogOpenWithTheReason_UntilOneIsChosen) {
  Open();
  struct Step {
    QString typed;
    const char* problem;  // empty: accepted
  };
  const QString missing = dir_->filePath(QStringLiteral("missing"));
  const Step steps[] = {
      {missing, "がありません"},
      {QStringLiteral("relative/folder"), "完全なパス"},
      {QString(), nullptr},  // filled in by the folder chooser below
  };
  chooser_.nextFolder = out_.toStdString();
  bool accepted = false;
  ModalCloser closer([&](QWidget* window) {
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("outDir"));
    auto* ok = window->findChild<QDialogButtonBox*>()->buttons().at(0);
    auto* problem = window->findChild<QLabel*>(QStringLiteral("problem"));
    for (const Step& step : steps) {
      if (step.problem == nullptr) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("outDirBrowse")),
                          Qt::LeftButton);
        EXPECT_EQ(edit->text(), out_);
      } else {
        edit->setText(step.typed);
      }
      QTest::mouseClick(ok, Qt::LeftButton);
      if (step.problem != nullptr) {
        EXPECT_TRUE(window->isVisible()) << step.typed.toStdString();
        EXPECT_TRUE(problem->isVisible());
        EXPECT_TRUE(problem->text().contains(step.typed)) << problem->text().toStdString();
        EXPECT_TRUE(problem->text().contains(QString::fromUtf8(step.problem)));
        EXPECT_EQ(edit->text(), step.typed);  // nothing typed is lost
      } else {
        accepted = !window->isVisible();
      }
    }
  });
  dlg_->OpenOptions();
  EXPECT_TRUE(accepted);
  ASSERT_EQ(chooser_.folderRequests.size(), 1u);
  EXPECT_EQ(chooser_.folderRequests[0].second, "relative/folder");
  EXPECT_EQ(dlg_->options().outFolder, out_.toStdString());
  EXPECT_EQ(Stored("outDir"), out_);
}

TEST_F(OptionsTest, ContextMenu_OffersTheOptionsBesideTheAboutItem_WithItsKey) {
  Open();
  const std::unique_ptr<QMenu> menu = dlg_->CreateSystemMenu();
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 3);
  QAction* options = actions[actions.size() - 2];
  EXPECT_EQ(options->text(), QString::fromUtf8("オプション(&O)..."));
  EXPECT_EQ(options->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_TRUE(actions[actions.size() - 3]->isSeparator());

  ModalCloser closer;
  options->trigger();
  ASSERT_EQ(closer.shown.size(), 1u);
  EXPECT_STREQ(closer.shown[0].className, "zelvan::COptionsDlg");
  EXPECT_EQ(closer.shown[0].modality, Qt::ApplicationModal);
  // Cancelled: nothing stored, nothing said.
  EXPECT_FALSE(Stored("format").isValid());
  EXPECT_EQ(Log(), "");
}

// A desktop whose own font is a fixed-pitch face: the Options dialog and the
// window's menu still speak in the main window's font, as the window does.
TEST_F(OptionsTest, OnADesktopWithAFixedPitchFont_TheOptionsAndTheMenuTakeTheWindowsFont) {
  const QFont desktop = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{desktop};
  QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Open();
  const QFont window = dlg_->font();
  const QString face = QFontInfo(window).family();
  ASSERT_NE(QFontInfo(QApplication::font()).family(), face)
      << "the desktop's font must differ from the window's for this test";

  const auto expectWindowsFont = [&](const QString& what, const QFont& font) {
    EXPECT_EQ(QFontInfo(font).family(), face) << what.toStdString();
    EXPECT_EQ(font.pointSizeF(), window.pointSizeF()) << what.toStdString();
  };
  ModalCloser closer([&](QWidget* options) {
    int texts = 0;
    for (const QLabel* label : options->findChildren<QLabel*>()) {
      expectWindowsFont(label->text(), label->font());
      ++texts;
    }
    for (const QAbstractButton* button : options->findChildren<QAbstractButton*>()) {
      expectWindowsFont(button->text(), button->font());
      ++texts;
    }
    EXPECT_GE(texts, 10);
  });
  dlg_->OpenOptions();
  ASSERT_EQ(closer.shown.size(), 1u);

  const std::unique_ptr<QMenu> menu = dlg_->CreateSystemMenu();
  expectWindowsFont(QStringLiteral("the menu"), menu->font());
  for (const QAction* action : menu->actions())
    expectWindowsFont(action->text(), action->font().resolve(menu->font()));
}

// The file is chosen with its " < < " (files, not folders), stored, named in
// the log as zelvan-deny's option, back at the next start, and an empty
// field takes it away again.
TEST_F(OptionsTest, ExceptFile_ChosenWithItsButton_IsStoredBackAtTheNextStart_AndEmptyMeansNone) {
  Open();
  const std::string line = "オプション: --except '" + except_.toStdString() + "'\r\n";
  chooser_.nextFileName = except_.toStdString();
  {
    ModalCloser choose([&](QWidget* window) {
      auto* edit = window->findChild<QLineEdit*>(QStringLiteral("except"));
      EXPECT_TRUE(edit->text().isEmpty());
      QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("exceptBrowse")),
                        Qt::LeftButton);
      EXPECT_EQ(edit->text(), except_);
      QTest::mouseClick(window->findChild<QDialogButtonBox*>()->buttons().at(0), Qt::LeftButton);
    });
    dlg_->OpenOptions();
    ASSERT_EQ(choose.shown.size(), 1u);
  }
  ASSERT_EQ(chooser_.requests.size(), 1u);
  EXPECT_TRUE(chooser_.folderRequests.empty());
  EXPECT_EQ(chooser_.requests[0].title, "除外するアドレスのファイルの選択");
  EXPECT_TRUE(chooser_.requests[0].fileMustExist);
  EXPECT_TRUE(chooser_.requests[0].initialFolder.empty());
  EXPECT_EQ(Stored("except"), except_);
  EXPECT_EQ(dlg_->options().exceptFile, except_.toStdString());
  EXPECT_EQ(Log(), line);

  dlg_.reset();
  Open();
  EXPECT_EQ(dlg_->options().exceptFile, except_.toStdString());
  EXPECT_EQ(Log(), line);
  Write1();
  const QString list = data_ + QStringLiteral("/_CN.deny");
  const QByteArray excepted = ReadFile(list);
  // The chooser opens at the file; a cancel keeps it; an empty field is none.
  chooser_.nextFileName.reset();
  ModalCloser clear([&](QWidget* window) {
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("except"));
    EXPECT_EQ(edit->text(), except_);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("exceptBrowse")),
                      Qt::LeftButton);
    EXPECT_EQ(edit->text(), except_);
    edit->clear();
    QTest::mouseClick(window->findChild<QDialogButtonBox*>()->buttons().at(0), Qt::LeftButton);
  });
  dlg_->OpenOptions();
  ASSERT_EQ(chooser_.requests.size(), 2u);
  EXPECT_EQ(chooser_.requests[1].initialFolder,
            dir_->filePath(QStringLiteral("our own")).toStdString());
  EXPECT_EQ(chooser_.requests[1].initialFileName, "addresses");
  EXPECT_EQ(Stored("except"), QString());
  EXPECT_TRUE(dlg_->options().exceptFile.empty());
  EXPECT_TRUE(LastLineIs(Log(), OptionsChosen(PassOptions()))) << Log();

  // The Write after they were taken away lists every record, as zelvan-deny
  // without --except does.
  Write1();
  ASSERT_EQ(ReadFile(list).left(excepted.size()), excepted);
  const QByteArray whole = ReadFile(list).mid(excepted.size());
  QTemporaryDir cli;
  CopyExamples(cli.path());
  std::ostringstream out, err;
  ASSERT_EQ(RunZelvanDeny({"--dir", cli.path().toStdString(), "CN"}, out, err), kExitOk)
      << err.str();
  EXPECT_EQ(whole, ReadFile(cli.filePath(QStringLiteral("_CN.deny"))));
  EXPECT_NE(excepted, whole);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A file that cannot be read as addresses at OK keeps the dialog open with
// the reason, as an out folder that is no folder does.
TEST_F(OptionsTest, ExceptFileThatIsNoAddressFile_KeepsTheDialogOpenWithTheReason_UntilOneReads) {
  Open();
  const QString bad = dir_->filePath(QStringLiteral("bad"));
  QFile badFile(bad);
  ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
  badFile.write("1.0.1.77\n1.0.1.0/33\n");
  badFile.close();
  struct Step {
    QString typed;
    const char* problem;  // null: accepted
  };
  const Step steps[] = {
      {QStringLiteral("our own/addresses"), "完全なパス"},
      {dir_->filePath(QStringLiteral("missing")), "を読めません（No such file or directory）"},
      {bad, "の 2 行目「1.0.1.0/33」は、プレフィックス長が IPv4 の 32 を超えています。"},
      {except_, nullptr},
  };
  bool accepted = false;
  ModalCloser closer([&](QWidget* window) {
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("except"));
    auto* ok = window->findChild<QDialogButtonBox*>()->buttons().at(0);
    auto* problem = window->findChild<QLabel*>(QStringLiteral("problem"));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.typed.toStdString());
      edit->setText(step.typed);
      QTest::mouseClick(ok, Qt::LeftButton);
      if (step.problem == nullptr) {
        accepted = !window->isVisible();
        continue;
      }
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(problem->isVisible());
      EXPECT_TRUE(problem->text().contains(step.typed)) << problem->text().toStdString();
      EXPECT_TRUE(problem->text().contains(QString::fromUtf8(step.problem)))
          << problem->text().toStdString();
      EXPECT_EQ(window->focusWidget(), edit);
      EXPECT_EQ(edit->text(), step.typed);  // nothing typed is lost
    }
  });
  dlg_->OpenOptions();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(Stored("except"), except_);
}

// The file is read as each Write starts: one that has gone bad since, or
// gone, gives one box that names the file, the line and why, and the Write
// writes nothing at all; the file mended, the next Write takes its new
// addresses, as zelvan-deny takes them.
TEST_F(OptionsTest, ExceptFileThatFailsAtAWrite_ShowsOneBoxWhy_AndWritesNothing) {
  AddSettings("[Options]\nexcept=" + except_.toUtf8() + "\n");
  Open();
  Write1();
  ASSERT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text.toStdString();
  const QString list = data_ + QStringLiteral("/_CN.deny");
  ASSERT_FALSE(ReadFile(list).isEmpty());
  const QString quoted = QLatin1Char('\'') + except_ + QLatin1Char('\'');

  struct Case {
    const char* name;
    const char* text;  // null: the file is gone; "/": a folder in its place
    const char* why;
  };
  const Case cases[] = {
      {"a line that is no address", "1.0.1.77\n\n our router # at home\n",
       "の 3 行目「our router」は、IPv4 や IPv6 のアドレスでもブロックでもありません。"},
      {"a block with bits past its prefix", "2400:c000::1/64\n",
       "の 1 行目「2400:c000::1/64」は、プレフィックス長より後ろのビットが立っているため、"
       "ブロックではありません。"},
      {"the file gone", nullptr, "を読めません（No such file or directory）。"},
      {"a folder in its place", "/", "を読めません（Is a directory）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(except_);
    QDir().rmdir(except_);
    if (c.text != nullptr && std::string(c.text) == "/") {
      ASSERT_TRUE(QDir().mkdir(except_));
    } else if (c.text != nullptr) {
      WriteExceptFile(c.text);
    }
    boxes_.boxes.clear();
    const std::map<QString, QByteArray> before = FilesUnder(dir_->path());
    const std::string log = Log();
    Write1();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    const RecordingBoxes::Box& box = boxes_.boxes[0];
    EXPECT_EQ(box.caption, QString::fromUtf8(kDenyCaption));
    EXPECT_EQ(box.owner, dlg_.get());
    EXPECT_EQ(box.text, QStringLiteral("除外するアドレスのファイル ") + quoted + QLatin1Char(' ') +
                            QString::fromUtf8(c.why) +
                            QStringLiteral("\nどのリストも書き込みませんでした。"));
    EXPECT_EQ(FilesUnder(dir_->path()), before);
    // No report, nothing but the options line that the Write begins with.
    ASSERT_EQ(Log().substr(0, log.size()), log);
    const std::string added = Log().substr(log.size());
    EXPECT_TRUE(added.empty() || added == "オプション: --except " + quoted.toStdString() + "\r\n")
        << added;
  }

  QDir().rmdir(except_);
  WriteExceptFile("1.0.2.0/23\n2400:c000::/35\n");
  boxes_.boxes.clear();
  Write1();
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text.toStdString();

  // zelvan-deny with the first file, then the mended one, appending to one list.
  QTemporaryDir cli;
  CopyExamples(cli.path());
  const QString first = cli.filePath(QStringLiteral("first"));
  const QString mended = cli.filePath(QStringLiteral("mended"));
  for (const auto& [path, text] :
       {std::pair{first, QByteArray(kOurAddresses)}, {mended, "1.0.2.0/23\n2400:c000::/35\n"}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    std::ostringstream out, err;
    ASSERT_EQ(
        RunZelvanDeny({"--dir", cli.path().toStdString(), "--except", path.toStdString(), "CN"},
                      out, err),
        kExitOk)
        << err.str();
  }
  EXPECT_EQ(ReadFile(list), ReadFile(cli.filePath(QStringLiteral("_CN.deny"))));
}

// Every choice can be made from the keyboard, by its mnemonic.
TEST_F(OptionsTest, Mnemonics_ReachEveryChoice) {
  Open();
  ModalCloser closer([&](QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const Qt::Key key : {Qt::Key_6, Qt::Key_M, Qt::Key_R})
      QTest::keyClick(window->windowHandle(), key, Qt::AltModifier);
    // A mnemonic clicks its button as a click that is seen: a moment later.
    QTest::qWait(300);
    EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("ipv6"))->isChecked());
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("merge"))->isChecked());
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("replace"))->isChecked());
    QTest::keyClick(window->windowHandle(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(window->findChild<QLineEdit*>(QStringLiteral("outDir"))->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(window->findChild<QLineEdit*>(QStringLiteral("except"))->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
  });
  dlg_->OpenOptions();
  EXPECT_EQ(dlg_->options().family, Family::kIpv6);
  EXPECT_TRUE(dlg_->options().merge);
  EXPECT_TRUE(dlg_->options().replace);
}

}  // namespace
}  // namespace zelvan
