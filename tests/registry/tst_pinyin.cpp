// Pinyin initials of names: common and rare characters, characters beyond the basic block,
// compatibility ideographs, and ASCII mixed in.
#include "registry/data/pinyin.h"

#include <QTest>

using tv::registry::GetNameInitials;
using tv::registry::GetPinyinInitials;

// Two table-driven tests: Qt Test runs each function once for each row that the _data function of
// the same name adds. The first covers plain text, the second compares the reading as a name with
// the reading as text.
class TestPinyin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two characters") << QStringLiteral("张三") << QStringLiteral("zs");
        QTest::newRow("three characters") << QStringLiteral("王小明") << QStringLiteral("wxm");
        // 中 (zhong), 成 (cheng) and 上 (shang) begin with two-letter initials but give one letter
        // each, so six characters yield six letters.
        QTest::newRow("zh ch sh initials") << QStringLiteral("中国成都上海") << QStringLiteral("zgcdsh");
        // 一 is U+4E00 and 龥 is U+9FA5. A bound that is off by one at either end of the table would
        // lose one of the two letters.
        QTest::newRow("ends of the basic block") << QStringLiteral("一龥") << QStringLiteral("yy");
        QTest::newRow("syllable starting with a vowel") << QStringLiteral("欧阳爱") << QStringLiteral("oya");
        // The first listed reading decides: 沈 is listed shěn before chén.
        QTest::newRow("first listed reading") << QStringLiteral("沈") << QStringLiteral("s");
        QTest::newRow("GBK second level") << QStringLiteral("龘犇") << QStringLiteral("db");
        QTest::newRow("extension A") << QStringLiteral("㐀") << QStringLiteral("q");
        // U+20000 takes two QChars in a QString. It has to be read as one code point and give one
        // letter, h; 李 adds the l.
        QTest::newRow("extension B (surrogate pair)")
            << QString::fromUcs4(U"\U00020000李") << QStringLiteral("hl");
        QTest::newRow("compatibility ideograph") << QString::fromUcs4(U"\uF900") << QStringLiteral("q");
        // Letters keep their case, and digits and blanks stay in place; only 号楼 is turned into hl.
        QTest::newRow("ASCII kept as typed")
            << QStringLiteral("Li Lei 2号楼") << QStringLiteral("Li Lei 2hl");
        QTest::newRow("punctuation and symbols kept")
            << QStringLiteral("A-1(张)") << QStringLiteral("A-1(z)");
        // The tab is ASCII and is dropped all the same, so the rule that keeps ASCII does not
        // extend to this control character.
        QTest::newRow("non-ASCII without reading dropped")
            << QStringLiteral("张·三，é\t") << QStringLiteral("zs");
        QTest::newRow("ideograph without a reading dropped") << QStringLiteral("兙王") << QStringLiteral("w");
        // A high surrogate with no low one after it. It must be skipped alone: taking the next
        // QChar as its partner would swallow 王 and lose the w.
        QTest::newRow("lone surrogate dropped")
            << QString(QChar(0xD840)) + QStringLiteral("王") << QStringLiteral("w");
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(GetPinyinInitials(text), expected);
    }

    // A person's name begins with the surname: read as a surname where that reading differs.
    void nameInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The third column is the same string read as ordinary text. Where it differs from the
        // second, the surname reading made the difference.
        QTest::addColumn<QString>("asText");
        QTest::newRow("曾") << QStringLiteral("曾小明") << QStringLiteral("zxm") << QStringLiteral("cxm");
        QTest::newRow("单") << QStringLiteral("单田芳") << QStringLiteral("stf") << QStringLiteral("dtf");
        QTest::newRow("仇") << QStringLiteral("仇英") << QStringLiteral("qy") << QStringLiteral("cy");
        QTest::newRow("区") << QStringLiteral("区伟") << QStringLiteral("ow") << QStringLiteral("qw");
        QTest::newRow("查") << QStringLiteral("查良镛") << QStringLiteral("zly") << QStringLiteral("cly");
        QTest::newRow("解") << QStringLiteral("解缙") << QStringLiteral("xj") << QStringLiteral("jj");
        QTest::newRow("覃") << QStringLiteral("覃军") << QStringLiteral("qj") << QStringLiteral("tj");
        QTest::newRow("召") << QStringLiteral("召忽") << QStringLiteral("sh") << QStringLiteral("zh");
        // The reading belongs to the pair of characters. 尉迟恭 starts with y as a name and with w as
        // text, while the letters after the first are the same in both.
        QTest::newRow("compound 尉迟")
            << QStringLiteral("尉迟恭") << QStringLiteral("ycg") << QStringLiteral("wcg");
        QTest::newRow("compound 万俟")
            << QStringLiteral("万俟卨") << QStringLiteral("mqx") << QStringLiteral("wqx");
        // A compound surname whose readings agree: both functions give zswj.
        QTest::newRow("compound 长孙")
            << QStringLiteral("长孙无忌") << QStringLiteral("zswj") << QStringLiteral("zswj");
        // Only the first character is a surname; later ones keep their common reading.
        QTest::newRow("not at the start")
            << QStringLiteral("王曾") << QStringLiteral("wc") << QStringLiteral("wc");
        QTest::newRow("ordinary surname")
            << QStringLiteral("张三") << QStringLiteral("zs") << QStringLiteral("zs");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    // Calls both functions on one string, so a change that let surname readings leak into plain
    // text would fail here as well.
    void nameInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(QString, asText);
        QCOMPARE(GetNameInitials(name), expected);
        QCOMPARE(GetPinyinInitials(name), asText);
    }
};

QTEST_MAIN(TestPinyin)
#include "tst_pinyin.moc"
