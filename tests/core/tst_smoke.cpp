/*
 * Shows that a Qt Test program builds, starts and passes.
 */
#include <QTest>
class TestSmoke : public QObject { Q_OBJECT private Q_SLOTS: void t() { QVERIFY(true); } };
QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
