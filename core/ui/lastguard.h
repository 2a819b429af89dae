#pragma once
// The program's last guard: every event (a click, a key, a timer, a queued call, the answer of a
// read off the window thread) is delivered through it. An exception an action let through is
// shown once in plain words and logged; it never ends the program. Operator actions run under
// tv::tryAction (core/ui/forms.h) and never reach it.
#include <QApplication>
#include <QString>
#include <exception>

namespace tv {

// What the operator is told of a failure that reached the last guard without plain words of
// its own (the database's or the library's text goes to the log).
inline const QString kDatabaseFailureMessage = QStringLiteral("数据库操作失败，本次操作没有完成！");
inline const QString kProgramFailureMessage = QStringLiteral("程序内部错误，本次操作没有完成！");

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    int m_depth = 0; // deliveries on the window thread under way
};

// Tells the operator of the failure `e` that reached the last guard (a tv::Error by its
// message, a database's or another failure in plain words) and logs it.
void reportUncaught(const std::exception_ptr &e);
// How many failures reached the last guard since the program started.
int uncaughtCount();

} // namespace tv
