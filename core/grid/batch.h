#pragma once
// A batch action of a list screen: a write over the lines the operator ticked or the whole
// list (mark paid or unpaid, delete, confirm, send), as every screen runs one:
//   - over an empty set it says so ("没有钩选任何记录！") before it asks anything;
//   - then its questions (a confirmation, a date);
//   - the write runs off the window thread on a connection of its own (one transaction there,
//     as the data function makes it), under a progress window, so the window keeps painting
//     however many lines it takes;
//   - a write that worked ends with how many lines it changed ("修改成功！共3条记录…");
//     a failure is shown as every action's is, and nothing is said to have worked.
// The write may not touch widgets or the login context: the screen reads the operator first.
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QWidget;

namespace tv {

inline const QString kNothingTicked = QStringLiteral("没有钩选任何记录！");
inline const QString kNothingListed = QStringLiteral("没有查询出任何记录！");

struct Batch {
    // How many lines the batch takes as the screen knows them (the ticks, the list's rows); 0:
    // the set is empty and `nothing` is said.
    qint64 lines = 0;
    QString nothing = kNothingTicked;
    // The questions; false stops without a word. Empty: nothing is asked.
    std::function<bool()> ask;
    // The write on `db` (a connection of its own to the screen's database, or the screen's own
    // when no other can see its rows); returns the lines it changed.
    std::function<qint64(const QSqlDatabase &db)> write;
    // The end, "%1" the lines changed: "修改成功！共%1条记录设置为已缴清。"; or, when given,
    // the text `doneText` makes of the lines changed (called on the window thread).
    QString done;
    std::function<QString(qint64 changed)> doneText;
    // What the progress window says while the write runs.
    QString working = QStringLiteral("正在修改记录，请稍候…");
};

// Runs the batch on the screen `parent` over the database of `db`: the lines changed, or -1
// when nothing was written (an empty set, a question answered no, a failure shown).
qint64 runBatch(QWidget *parent, const QSqlDatabase &db, const Batch &batch);

// Whether a batch over `lines` lines may go on: false after saying `nothing` for an empty set.
// For a batch whose work has a window of its own (the SMS batches, a print of the ticked lines).
bool batchHasLines(QWidget *parent, qint64 lines, const QString &nothing = kNothingTicked);

// The end message of a batch of its own: `done` with the lines changed.
void batchDone(QWidget *parent, const QString &done, qint64 changed);

// Runs `work` on a connection of its own to the database of `connectionName`, off the window
// thread, under a progress window titled `title` saying `label` (a bar to `total`, read from
// *rows while it runs; busy when total is 0); returns when it has ended. An exception of
// `work` is thrown again here.
void runOffWindowThread(QWidget *parent, const QString &connectionName, const QString &title,
                        const QString &label, qint64 total, const std::function<void(const QSqlDatabase &)> &work,
                        const std::function<qint64()> &rows = {}, const std::function<void()> &cancel = {});

} // namespace tv
