/*
 * Drives the shared screen pieces on live widgets: the region box, the guard that turns an
 * action's exceptions into message boxes, the caption and value bar, and the dates of the file
 * dialog. Table-driven tests take their rows from the slot of the same name ending in _data, which
 * states what the operator must end up seeing. Nothing waits for a click: what would be shown is
 * read back from ui::shownMessages, or from a responder that one test installs itself. The
 * database test also depends on the global engine row, so QtTest runs the suite once per engine.
 */
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/ui/forms.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tv;

class TestUiPieces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so a test may
    // count shown messages from zero.
    void init()
    {
        tvtest::answerPrompts();
        ui::shownMessages().clear();
    }

    // The region box as each operator finds it.
    void regionBox_data()
    {
        // The first three columns are the input, the last three the expected box. RegionStart
        // travels as an int and is cast back in the test, so the enum needs no metatype of its
        // own. The box is always offered two regions, so a count of 3 means that the fill added an
        // entry.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("count");
        QTest::newRow("all, first") << kAllRegions << int(RegionStart::First) << false << "东区" << true << 2;
        // Starting on all regions adds that entry to the two offered, 2 + 1 = 3, and selects it.
        QTest::newRow("all, all regions") << kAllRegions << int(RegionStart::AllRegions) << false << kAllRegions
                                          << true << 3;
        // Starting on nothing adds no blank entry: the count stays 2 and the box just has no
        // current text.
        QTest::newRow("all, nothing") << kAllRegions << int(RegionStart::Nothing) << true << "" << true << 2;
        // The limit outranks the requested start: all regions is asked for, yet the operator's own
        // region is chosen, the box is locked and no third entry appears.
        QTest::newRow("limited, listed") << "西区" << int(RegionStart::AllRegions) << false << "西区" << false << 2;
        // A region the list lacks is added, so the limited operator still sees his own.
        QTest::newRow("limited, not listed") << "南区" << int(RegionStart::First) << true << "南区" << false << 3;
    }
    void regionBox()
    {
        QFETCH(QString, limit);
        QFETCH(int, start);
        QFETCH(bool, editable);
        QFETCH(QString, chosen);
        QFETCH(bool, enabled);
        QFETCH(int, count);
        QComboBox box;
        box.setEditable(editable);
        // An entry from an earlier fill. It must be gone afterwards, which shows that filling
        // replaces the list instead of appending to it; findText gives -1 for no match.
        box.addItem("stale");
        fillRegionBox(&box, {"东区", "西区"}, RegionLimit{limit}, RegionStart(start));
        QCOMPARE(box.currentText(), chosen);
        QCOMPARE(box.isEnabled(), enabled);
        QCOMPARE(box.count(), count);
        QCOMPARE(box.findText("stale"), -1);
    }

    // Filled from the database: the list's regions behind the leading entries; a limited
    // operator's box is locked to his region; a failing read is shown and leaves his region.
    void regionBoxFromDatabase()
    {
        QFETCH_GLOBAL(QString, engine);
        tvtest::TestDataModule dm(engine);
        const QSqlDatabase db = dm.db();
        // Clears the region values already in the table, so that the counts below depend on the
        // three rows inserted here alone.
        exec(db, "delete from zf_fjfzszb where fzbz = '所属区域'");
        for (const char *r : {"管理所有区域", "东区", "西区"})
            exec(db, "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', :n)", {{"n", QString::fromUtf8(r)}});
        QWidget screen;
        QComboBox box(&screen);
        // The last argument holds the leading entries, here one blank. The table has three region
        // rows but the box must end with 3 entries including the blank, so the row 管理所有区域 is left
        // out; listing it would give 4.
        QVERIFY(fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{kAllRegions},
                              RegionStart::Nothing, {QString()}));
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(0), QString());
        QCOMPARE(box.itemText(1), QStringLiteral("东区"));
        QVERIFY(box.isEnabled());

        // A limited operator still has the whole list in the box, his region chosen and locked.
        QVERIFY(fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{"西区"}));
        QCOMPARE(box.currentText(), QStringLiteral("西区"));
        QVERIFY(!box.isEnabled());

        // Without its table the next read must fail, while the box still holds the list from the
        // previous fill.
        exec(db, "drop table zf_fjfzszb");
        // On failure the call returns false and shows one message. The earlier entries are
        // dropped, leaving the operator's region as the single, still locked choice, so he can
        // neither widen it nor face an empty box.
        QVERIFY(!fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{"西区"}));
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("西区"));
        QVERIFY(!box.isEnabled());
    }

    // The one action guard: what ran, what is shown, what is not.
    void guard_data()
    {
        // 0 nothing, 1 Error, 2 FieldError, 3 Cancelled, 4 empty Error, 5 DbError,
        // 6 FieldError of a field no control edits, 7 FieldError naming a control's object name
        // instead of its field
        QTest::addColumn<int>("throws");
        // ran is what tryAction returns, shown is a part of the expected message with empty
        // meaning no message at all, and focused tells whether the guard moved the focus to the
        // field's control.
        QTest::addColumn<bool>("ran");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("focused");
        QTest::newRow("runs") << 0 << true << "" << false;
        QTest::newRow("refusal") << 1 << false << "不能保存！" << false;
        QTest::newRow("field") << 2 << false << "金额不对！" << true;
        QTest::newRow("cancelled") << 3 << false << "" << false;
        // An Error with an empty message counts as a silent stop: the action is reported as not
        // run, but no box appears.
        QTest::newRow("answered no") << 4 << false << "" << false;
        QTest::newRow("database") << 5 << false << "no such table" << false;
        QTest::newRow("field no control edits") << 6 << false << "单价不对！" << false;
        QTest::newRow("object name is no field") << 7 << false << "金额不对！" << false;
    }
    void guard()
    {
        QFETCH(int, throws);
        QFETCH(bool, ran);
        QFETCH(QString, shown);
        QFETCH(bool, focused);
        QWidget screen;
        auto *other = new QLineEdit(&screen);
        auto *field = new QLineEdit(&screen);
        field->setObjectName("Edit3");
        // One control may edit several fields. The "field" row throws for ysje, the second binding
        // of the same edit, so the lookup has to consider more than a control's first field.
        bindFields({{other, "fymc"}, {field, "je"}, {field, "ysje"}});
        screen.show();
        // The focus starts on the other edit, so finding it on the field later can only come from
        // the guard. hasFocus is true just in an active window, hence the wait before the action
        // runs.
        other->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // ignoreMessage also fails the test if the warning never comes, so these two cases check
        // that the unmatched field is logged. The operator still gets the message; the focus stays
        // where it was.
        if (throws == 6)
            QTest::ignoreMessage(QtWarningMsg, "no control of the screen edits the field dj");
        if (throws == 7)
            QTest::ignoreMessage(QtWarningMsg, "no control of the screen edits the field Edit3");
        const bool result = tryAction(&screen, [&] {
            switch (throws) {
            case 1:
                throw Error("不能保存！");
            case 2:
                throw FieldError("金额不对！", "ysje");
            case 3:
                throw Cancelled();
            case 4:
                throw Error(QString());
            case 5:
                throw DbError("no such table", "1");
            case 6:
                throw FieldError("单价不对！", "dj");
            // Edit3 is the object name of the bound edit, not a bound field, so it must not be
            // found by that name.
            case 7:
                throw FieldError("金额不对！", "Edit3");
            default:
                break;
            }
        });
        QCOMPARE(result, ran);
        if (shown.isEmpty()) {
            QVERIFY(ui::shownMessages().isEmpty());
        } else {
            QCOMPARE(ui::shownMessages().size(), 1);
            // Compared by contains, so the box may carry more text around the expected part.
            QVERIFY2(ui::shownMessages().first().contains(shown), qPrintable(ui::shownMessages().first()));
        }
        QCOMPARE(field->hasFocus(), focused);
    }

    // The guard with a view of its own: the box, its title and its text, for each kind of
    // failure; what it does not catch goes on to the caller.
    void guardWithAView_data()
    {
        // An index into the views array of the test, so the order of that array and these numbers
        // must change together.
        QTest::addColumn<int>("view");   // see views() below
        QTest::addColumn<int>("throws"); // 1 Error, 2 DbError, 3 Cancelled, 4 std::runtime_error
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind"); // -1: nothing shown
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const int error = int(ui::Kind::Error), warning = int(ui::Kind::Warning),
                  information = int(ui::Kind::Information);
        // Has to match the prefix of view 1 letter for letter, since the expected text is this
        // prefix followed by the exception's message.
        const QString backup = QStringLiteral("数据备份出错，请确定退出了所有应用程序！\n");
        QTest::newRow("error box") << 0 << 1 << "坏了" << error << "错误" << "坏了";
        QTest::newRow("error box, database") << 0 << 2 << "no such table" << error << "错误" << "no such table";
        QTest::newRow("information with prefix")
            << 1 << 1 << "磁盘已满" << information << "提示" << backup + QStringLiteral("磁盘已满");
        // With a failureText set, a database error shows that text in place of its own: "disk I/O
        // error" does not reach the operator.
        QTest::newRow("upload, database") << 2 << 2 << "disk I/O error" << error << "操作失败" << "上传文件失败！";
        // An Error whose message equals the failureText is treated as the failure itself and keeps
        // the view's kind and title. The next row has a different message, so it counts as a
        // refusal: a warning titled 提示 with its own text.
        QTest::newRow("upload, its failure") << 2 << 1 << "上传文件失败！" << error << "操作失败" << "上传文件失败！";
        QTest::newRow("upload, a refusal") << 2 << 1 << "文件名不能为空！" << warning << "提示" << "文件名不能为空！";
        QTest::newRow("chosen text, database") << 3 << 2 << "locked" << error << "错误" << "data error";
        QTest::newRow("chosen text, other") << 3 << 1 << "版本太新" << error << "错误" << "版本太新";
        QTest::newRow("other exception shown") << 4 << 4 << "port closed" << warning << "提示" << "port closed";
        QTest::newRow("quiet") << 5 << 1 << "坏了" << -1 << "" << "";
        QTest::newRow("cancelled") << 0 << 3 << "" << -1 << "" << "";
    }
    void guardWithAView()
    {
        QFETCH(int, view);
        QFETCH(int, throws);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const FailureView views[] = {
            {.kind = ui::Kind::Error},
            {.kind = ui::Kind::Information, .prefix = QStringLiteral("数据备份出错，请确定退出了所有应用程序！\n")},
            {.kind = ui::Kind::Error, .title = QStringLiteral("操作失败"), .failureText = QStringLiteral("上传文件失败！")},
            {.kind = ui::Kind::Error,
             .text = [](const Error &e) {
                 // The function gets the base Error by reference, so the cast can still tell a
                 // DbError apart; other errors keep their message.
                 return dynamic_cast<const DbError *>(&e) ? QStringLiteral("data error") : e.message();
             }},
            {.otherExceptions = true},
            {.quiet = true},
        };
        QList<ui::Prompt> prompts;
        // Replaces the usual responder to record the whole prompt, since kind and title are
        // checked here as well as the text. The lambda refers to the local list, so it is valid
        // only while this test runs.
        ui::setResponder([&](const ui::Prompt &p) {
            prompts << p;
            return QString();
        });
        QWidget screen;
        const bool ran = tryAction(
            &screen,
            [&] {
                switch (throws) {
                case 1:
                    throw Error(message);
                case 2:
                    throw DbError(message, "1");
                case 3:
                    throw Cancelled();
                // Reached by throws 4, an exception outside the tv::Error family.
                default:
                    throw std::runtime_error(message.toStdString());
                }
            },
            views[view]);
        QVERIFY(!ran);
        if (kind < 0) {
            QVERIFY(prompts.isEmpty());
            return;
        }
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(int(prompts[0].kind), kind);
        QCOMPARE(prompts[0].title, title);
        QCOMPARE(prompts[0].text, text);
    }

    // Without a view that asks for them, exceptions other than tv::Error are the caller's.
    void guardLeavesOtherExceptions()
    {
        QWidget screen;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 tryAction(&screen, [] { throw std::runtime_error("device"); }));
        // Passing a view is not enough: otherExceptions is unset here, so the exception still
        // reaches the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 tryAction(&screen, [] { throw std::runtime_error("device"); },
                                           {.kind = ui::Kind::Error}));
        QVERIFY(ui::shownMessages().isEmpty());
    }

    // Each pair takes two panels, caption first: pair n has its caption in panel 2n and its value
    // in panel 2n + 1. So the value of pair 1 is the label sb1_3 and its caption is panel 2. An
    // index past the last pair is ignored when setting and gives an empty string when reading.
    void valueBar()
    {
        QWidget screen;
        auto *bar = new ValueBar(&screen, "sb1");
        QCOMPARE(bar->objectName(), QStringLiteral("sb1"));
        QVERIFY(!bar->isSizeGripEnabled());
        QCOMPARE(bar->addPair("合计应收", "0", 120), 0);
        QCOMPARE(bar->addPair("合计实收"), 1);
        bar->setValue(0, "3400.5");
        bar->setValue(1, "12");
        bar->setValue(7, "past the end"); // ignored
        QCOMPARE(bar->pairs(), 2);
        QCOMPARE(bar->value(0), QStringLiteral("3400.5"));
        QCOMPARE(bar->caption(1), QStringLiteral("合计实收"));
        QCOMPARE(bar->value(7), QString());
        QCOMPARE(bar->valueLabel(0)->minimumWidth(), 120);
        // The panels keep the names and places screens and tests find them by.
        QCOMPARE(screen.findChild<QLabel *>("sb1_3")->text(), QStringLiteral("12"));
        QCOMPARE(panelText(bar, 2), QStringLiteral("合计实收"));
        // The third argument is the pattern for the labels' object names: %1 is the bar's name and
        // %2 the panel number, giving sb2Panel0 for the caption and sb2Panel1 for the value.
        auto *named = new ValueBar(&screen, "sb2", "%1Panel%2");
        named->addPair("总记录数：", QString(), 0, 1);
        named->setValue(0, "7");
        QCOMPARE(screen.findChild<QLabel *>("sb2Panel1")->text(), QStringLiteral("7"));
        named->setCaption(0, "总人数");
        QCOMPARE(screen.findChild<QLabel *>("sb2Panel0")->text(), QStringLiteral("总人数"));
    }

    // Qt's own file dialog shows a file's time in Chinese whatever the desktop's locale, and the
    // program's own dates keep their form.
    void fileDialogTimes()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("a.xls")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QDateTime when(QDate(2026, 12, 18), QTime(16, 28));
        // A fixed time makes the expected text exact. It is set before close because setFileTime
        // needs an open file.
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();
        QFileDialog d(nullptr, QStringLiteral("导出Excel"), dir.path());
        // A native dialog would have no Qt models to inspect, so Qt's own is forced before
        // localizing.
        d.setOption(QFileDialog::DontUseNativeDialog);
        tv::ui::localizeFileDialog(&d);
        // A new QFileDialog has no proxy model, so one found here was installed by
        // localizeFileDialog.
        QAbstractItemModel *m = d.proxyModel();
        QVERIFY(m);
        auto *files = d.findChild<QFileSystemModel *>();
        QVERIFY(files);
        // QFileSystemModel reads folders in the background, so the row is polled for instead of
        // being expected at once.
        QTRY_VERIFY(files->index(f.fileName()).isValid() && files->rowCount(files->index(dir.path())) == 1);
        // Column 3 of QFileSystemModel is the modification date. The index is mapped to the proxy
        // because the reworded text comes from there, not from the source model.
        const QModelIndex at = d.proxyModel()->mapFromSource(files->index(f.fileName(), 3));
        QCOMPARE(m->data(at).toString(), QStringLiteral("2026/12/18 16:28"));
        QCOMPARE(tv::ui::fileDialogTime(when), QStringLiteral("2026/12/18 16:28"));
    }

    // Fills QtTest's global data table, from which regionBoxFromDatabase fetches its engine.
    void initTestCase_data() { tvtest::addEngineRows(); }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestUiPieces)
#include "tst_uipieces.moc"
