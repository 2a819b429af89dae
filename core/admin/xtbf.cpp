/*
 * Copies the main database into a folder and, for the administrator, loads it back from a file.
 * Three radio buttons pick the mode, and setMode() fills and switches the path inputs to match.
 * The two action buttons then read the radios and the path texts, check them, and run the database
 * work through tryAction. Each action closes the screen only after success, so a refusal leaves
 * the input in place for another attempt.
 */
#include "xtbf.h"

#include "core/admin/data/backup.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/base/settings.h"
#include "widgets.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace tv::admin {

namespace {
// Two paths name the same folder or file.
bool samePath(const QString &a, const QString &b)
{
    // canonicalFilePath() resolves links and dot segments but is empty for a path that does not
    // exist, hence the fallback to the cleaned absolute path. So "/data/./a.db" and "/data/a.db"
    // compare equal even when neither file exists.
    const auto norm = [](const QString &p) {
        const QFileInfo fi(p.trimmed());
        const QString c = fi.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
    };
    return norm(a) == norm(b);
}
} // namespace

QString Tqdljfm::choose(QWidget *parent, const QString &start)
{
    const QString folder = ui::existingFolder(parent, QStringLiteral("确定路径"), start);
    if (folder.isEmpty())
        return {};
    // A refused folder yields the default backup folder, not an empty text. Empty means cancelled
    // to the caller, which would then keep its old path.
    if (isDatabaseFolder(*dbhouse, folder)) {
        ui::information(parent, QStringLiteral("不是系统备份路径，错误的路径!"));
        return defaultBackupFolder();
    }
    return QDir::cleanPath(folder);
}

TFormxtbf::TFormxtbf(QWidget *parent)
    : ChildScreen(QStringLiteral("Formxtbf"), QStringLiteral("数据备份与恢复"), false, parent),
      m_admin(isAdmin(login().CurrentUserCode))
{
    placeChildScreen(this);
    auto *lay = new QGridLayout(this);
    m_default = new QRadioButton(QStringLiteral("备份到系统默认路径"), this);
    m_default->setObjectName(QStringLiteral("RadioButton1"));
    m_chosen = new QRadioButton(QStringLiteral("备份到指定路径"), this);
    m_chosen->setObjectName(QStringLiteral("RadioButton2"));
    m_restore = new QRadioButton(QStringLiteral("数据恢复时需选择的源数据路径"), this);
    m_restore->setObjectName(QStringLiteral("rb3"));
    m_folder = makeEdit(this, QStringLiteral("Edit1"));
    // Limits typing to letters and digits of any script, slash, dot, underscore, space and hyphen.
    // The star also accepts an empty field, so spb1Click tests for that itself.
    m_folder->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\p{L}\\p{N}/._ -]*")), m_folder));
    m_chooseFolder = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("..."));
    m_file = makeEdit(this, QStringLiteral("Edit2"));
    m_chooseFile = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("..."));
    QPushButton *backup = makeButton(this, QStringLiteral("spb1"), QStringLiteral("备份"));
    m_restoreButton = makeButton(this, QStringLiteral("spb2"), QStringLiteral("恢复"));
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("返回"));

    lay->addWidget(m_default, 0, 0, 1, 3);
    lay->addWidget(m_chosen, 1, 0, 1, 3);
    lay->addWidget(new QLabel(QStringLiteral("路径:"), this), 2, 0);
    lay->addWidget(m_folder, 2, 1);
    lay->addWidget(m_chooseFolder, 2, 2);
    lay->addWidget(m_restore, 3, 0, 1, 3);
    lay->addWidget(m_file, 4, 1);
    lay->addWidget(m_chooseFile, 4, 2);
    auto *row = new QHBoxLayout;
    row->addWidget(backup);
    row->addWidget(m_restoreButton);
    row->addWidget(back);
    lay->addLayout(row, 5, 0, 1, 3);

    // This start state repeats by hand what setMode() does for m_default; a change to one has to
    // be made in the other.
    m_folder->setText(defaultBackupFolder());
    m_default->setChecked(true);
    m_folder->setEnabled(false);
    m_chooseFolder->setEnabled(false);
    m_file->setEnabled(false);
    m_chooseFile->hide();
    // Only the administrator restores.
    m_restore->setVisible(m_admin);
    m_file->setVisible(m_admin);
    m_restoreButton->setVisible(m_admin);
    // Both widgets are watched because the browse button is shown only while the focus is on one
    // of the pair.
    m_file->installEventFilter(this);
    m_chooseFile->installEventFilter(this);

    // clicked is emitted for user clicks and not by setChecked(), so the setChecked() call inside
    // setMode() does not call it again.
    connect(m_default, &QRadioButton::clicked, this, [this] { setMode(m_default); });
    connect(m_chosen, &QRadioButton::clicked, this, [this] { setMode(m_chosen); });
    connect(m_restore, &QRadioButton::clicked, this, [this] { setMode(m_restore); });
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder = Tqdljfm::choose(this, m_folder->text());
        // A cancelled dialog leaves the path already in the field.
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    connect(m_chooseFile, &QPushButton::clicked, this, [this] {
        const QString file =
            ui::openFileName(this, QStringLiteral("打开"), defaultBackupFolder(), backupFileFilter(*dbhouse));
        if (!file.isEmpty())
            m_file->setText(file);
    });
    connect(backup, &QPushButton::clicked, this, &TFormxtbf::spb1Click);
    connect(m_restoreButton, &QPushButton::clicked, this, &TFormxtbf::spb2Click);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
}

bool TFormxtbf::eventFilter(QObject *o, QEvent *e)
{
    // A focus-in on either widget shows the browse button; a focus-out keeps it only if one of the
    // two still has the focus. Moving from the field to the button must not hide it, or it could
    // not be clicked. Without m_admin the button stays hidden, as the constructor left it.
    if (m_admin && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        m_chooseFile->setVisible(m_file->hasFocus() || m_chooseFile->hasFocus() ||
                                 (e->type() == QEvent::FocusIn));
    return ChildScreen::eventFilter(o, e);
}

void TFormxtbf::setMode(QRadioButton *mode)
{
    mode->setChecked(true);
    if (mode == m_default) {
        // Going back to the default replaces whatever folder was typed or chosen. This is needed
        // because spb1Click takes its target from m_folder in both backup modes and does not look
        // at which one is checked.
        m_folder->setText(defaultBackupFolder());
        m_folder->setEnabled(false);
        m_file->setEnabled(false);
        m_chooseFolder->setEnabled(false);
    } else if (mode == m_chosen) {
        m_folder->setEnabled(true);
        m_chooseFolder->setEnabled(true);
        m_file->setEnabled(false);
        m_folder->setFocus();
    } else {
        m_file->setEnabled(true);
        m_folder->setEnabled(false);
        m_file->setFocus();
    }
}

void TFormxtbf::spb1Click()
{
    if (m_restore->isChecked()) {
        ui::information(this, QStringLiteral("请您先选择备份路径！"));
        return;
    }
    const QString folder = m_folder->text().trimmed();
    // The order counts: an empty text stops before makePrivateFolder() is called, and isDir()
    // looks at the path only after that call. A path that names an ordinary file fails at isDir()
    // at the latest.
    if (folder.isEmpty() || !makePrivateFolder(folder) || !QFileInfo(folder).isDir()) {
        ui::information(this, QStringLiteral("路径不存在，不能备份！"));
        return;
    }
    // Repeats the chooser's test, since a folder typed into the field never passes through
    // Tqdljfm::choose.
    if (isDatabaseFolder(*dbhouse, folder)) {
        ui::information(this, QStringLiteral("备份路径不对，不能备份！"));
        return;
    }
    if (!tryAction(this, [&] { backupMainDatabase(*dbhouse, folder); },
                   {.kind = ui::Kind::Information, .prefix = QStringLiteral("数据备份出错，请确定退出了所有应用程序！\n")}))
        return;
    ui::information(this, QStringLiteral("数据备份完毕"));
    close();
}

void TFormxtbf::spb2Click()
{
    // Checked here as well as by hiding the controls.
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, kNoRightMessage);
        return;
    }
    const QString file = m_file->text().trimmed();
    // Both are required: a file name left over in the field does not start a restore while a
    // backup mode is checked.
    if (!m_restore->isChecked() || file.isEmpty()) {
        ui::information(this, QStringLiteral("请您先选择需恢复的源数据路径！"));
        return;
    }
    if (!ui::question(
            this, QStringLiteral("您确定要恢复数据吗?数据如果被恢复,则原有的数据将被覆盖,且不可重新恢复!")))
        return;
    // Tested after the confirmation, just before the file is used. isFile() also refuses a folder.
    if (!QFileInfo(file).isFile()) {
        ui::information(this, QStringLiteral("以前备份的路径或文件找不到,不能恢复！"));
        return;
    }
    // The working database must not be restored from itself. The comparison makes sense only where
    // databaseName() is a file path; for PostgreSQL it names a database on a server, so the test
    // is skipped. With a working file "/data/main.db", choosing "/data/../data/main.db" is refused
    // as well.
    const QString working = dbhouse->adoacccon().databaseName();
    if (!isPostgres(dbhouse->adoacccon()) && samePath(file, working)) {
        ui::information(this, QStringLiteral("以前备份的路径或文件不对，不能备份！"));
        return;
    }
    if (!tryAction(
            this, [&] { restoreMainDatabase(*dbhouse, file); },
            {.kind = ui::Kind::Information,
             .prefix = QStringLiteral("出错!系统恢复数据时,应关闭所有数据表,建议您先退出本系统,再登录进行恢复!\n")}))
        return;
    ui::information(this, QStringLiteral("数据已经恢复!"));
    close();
}

} // namespace tv::admin
