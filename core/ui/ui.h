#pragma once
// Message boxes, questions and file dialogs go through here, so tests can answer them
// without a window blocking. A test installs a responder; without one, real dialogs show.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QFileDialog;
class QDateTime;

namespace tv::ui {

enum class Kind { Information, Warning, Error, Question, OpenFile, SaveFile, Folder, Text };

struct Prompt {
    Kind kind;
    QString title;
    QString text;
    QString filter;  // file dialogs
    QString initial; // file dialogs, text prompts: the starting path or value
};

// Answers a prompt: for a question "yes"/"no" (or "cancel"), for file dialogs the path
// ("" for cancel), for text prompts the text ("" for cancel), ignored for messages.
using Responder = std::function<QString(const Prompt &)>;

void setResponder(Responder r); // a test hook; pass {} to restore real dialogs
bool hasResponder();
// Every prompt shown so far while a responder is installed (tests read it).
QStringList &shownMessages();

// An operator action begins (a click or a key the event guard sees). A plain failure (a lost
// connection, a full disk, a conflict with another seat) is said once per action: a message
// that repeats one said since the action began is not shown again (the lists, side reads and
// the action itself failing together on one click say it once).
void beginOperatorAction();
// The outermost tv::tryAction: part of the action under way (one click running several guarded
// steps, or a dialog it opened), else an action of its own.
void joinOperatorAction();
// The delivery of the event that began the action has ended (the last guard calls it). Until
// the last guard is installed, an action ends when the event loop next runs.
void endOperatorAction();
void actionsEndWithDeliveries();

void information(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"));
void warning(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"));
void error(QWidget *parent, const QString &text, const QString &title = QStringLiteral("错误"));
bool question(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"));
// Yes / No / Cancel; returns QMessageBox::Yes, No or Cancel.
QMessageBox::StandardButton questionYesNoCancel(QWidget *parent, const QString &text,
                                                const QString &title = QStringLiteral("提示"));
QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
// *selectedFilter (when given) receives the filter the operator chose. A responder may name
// it after the path on a second line ("path\nExcel 2007 (*.xlsx)"); without one, it is the
// filter whose pattern the path's suffix matches, else the first.
QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                     QString *selectedFilter = nullptr);
QString existingFolder(QWidget *parent, const QString &title, const QString &dir);
// The file dialogs are Qt's own where the desktop offers none: its texts come from Qt's Chinese
// translations, and its modification times are written in Chinese (fileDialogTime), not in
// the desktop's locale, which the program never changes.
void localizeFileDialog(QFileDialog *dialog);
QString fileDialogTime(const QDateTime &time);
// Asks for a line of text; returns false on cancel.
bool getText(QWidget *parent, const QString &title, const QString &label, QString &value,
             bool password = false);

// Runs `work` on a thread of its own while the windows go on painting, with a busy cursor.
// Returns when the work is done.
void runOffWindowThread(const std::function<void()> &work);

} // namespace tv::ui
