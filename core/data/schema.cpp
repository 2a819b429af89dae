#include "core/data/schema.h"

#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/searchindex.h"
#include "core/data/unpaidlinecounts.h"
#include "core/base/passwords.h"

#include <QSqlRecord>
#include <QUuid>
#include <functional>

namespace tv::schema {

bool Table::hasColumn(const QString &n) const
{
    if (key.compare(n, Qt::CaseInsensitive) == 0)
        return true;
    for (const Column &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// One table per line: "name key: column:type column:type ...".
// T text, I integer, A amount (whole cents), P price (a unit price: keeps its decimals),
// N number, D date, B boolean, L blob.
const char *const kMain = R"(
jf_qyb id: pid:I caption2:T kmh:T kmm:T
zf_fjb iid: fjbh:T fjmc:T fjlx:T fjzxqk:T fjsb:T fjyt:T fjmj:N bzsm:T fwzl:T yzxm:T yzdh:T yzz:T yzdhz:T rzjg:A yzjg:A nzjg:A mpfwyf:P czlx:T dbds:N sbds:N fjzt:T fjydzt:T fkxm:T fkiid:I khdh:T rs:I htbh:T ksrq:D dqrq:D htdqrq:D yjrq:D xjrq:D bjts:I yfsl:I zqts:I jiid:I fid:I fid2:I fid3:I fid4:I fid5:I fid6:I fid7:I fid8:I lb:T ssqy:T sffj:T
zf_fjfzszb iid: fzbz:T fznr:T
zf_yzb iid: yzxm:T dh:T dz:T bzsm:T ssqy:T
zf_fkxxb iid: fkxm:T mz:T zjlx:T zjhm:T xb:T fkhj:T dhhm:T sjhm:T zy:T zzdw:T bzsm:T djrq:D pyzjh:T sfrz:T picpath:T fjh:T ssqy:T frxm:T frsfzh:T yyzh:T gysm:T bz2:T
zf_fktpb iid: sfzh:T tp:L
zf_tpb iid: fjbh:T tpmc:T fjtp:L
zf_fjwpb iid: fjbh:T fjmc:T wpmc:T wpgg:T dw:T sl:N dj:P je:A bzsm:T
zf_ywyb iid: xm:T lxdh:T bz:T ssqy:T
zf_sfxmb iid: sfmc:T sflx:T dj:P
zf_htb iid: djh:T htbh:T drq:D htzt:T khbh:T khxm:T khdh:T ksrq:D jsrq:D dqrq:D htdqrq:D ksnf:I ksyf:I jsnf:I jsyf:I yfs:N yzj:A zje:A zje2:A zje3:A zje4:A zje5:A zje6:A zje7:A zje8:A zje9:A zje10:A htzje:A mpfzj:P nzzl:N yjje:A zqyf:I mysfrq:T firstr:T twor:T xjrq:D ywy:T czy:T ssqy:T bzsm:T dgfjbh:T dgfjmc:T
zf_htfjbr iid: htbh:T djh:T fjbh:T fjmc:T fjlx:T fjmj:N fjzxqk:T fjsb:T fjyt:T bjts:I yzxm:T yzdh:T bzsm:T ssqy:T fkxm:T khdh:T xjrq:D wyksrq:D
zf_htfjb iid: htbh:T djh:T tp:L wjm:T wjpath:T kzm:T bzsm:T drq:D
zf_myysb iid: djh:T htbh:T fymc:T je:A zqyf:I ksrq:D jsrq:D bzsm:T
zf_fjsfmxb iid: zdlsh:T sgdh:T htbh:T fjbh:T fjmc:T fjlx:T dgfjbh:T qtbzsm:T fkxm:T fkiid:I sjhm:T ssqy:T fylx:T sflx:T fymc:T bzsm:T nf:I yf:I ksrq:D jsrq:D zqyf:T syfs:N sl:N dj:P ysfje:A zkje:A ssje:A wsje:A wtyjje:A ytyjje:A scdbsl:N bcdbsl:N bl:N scsbsl:N bcsbsl:N sfsk:T sfrq:D skfs:T skr:T czy:T jzrq:D sfxz:B zdjh:T djn:T zdsc:B ydsc:B
zf_fjsfhzb iid: zdlsh:T sgdh:T htbh:T fjbh:T fjmc:T fjlx:T fkxm:T fkiid:I sjhm:T ssqy:T fylx:T bzsm:T nf:I yf:I ysfje:A zkje:A ssje:A wsje:A sfsk:T sfrq:D jzrq:D czy:T dgfjbh:T zqyf:T djn:T zdsc:B
zf_fjsfmxlsb iid: zdlsh:T sgdh:T fjbh:T fjmc:T fjlx:T sflx:T fymc:T scdbsl:N bcdbsl:N scsbsl:N bcsbsl:N sl:N dj:P ysfje:A zkje:A ssje:A czy:T jzrq:D nf:I yf:I fkiid:I fkxm:T ssqy:T sjhm:T bdiid:I tzbz:T lineid:T
zf_yjtkb iid: djh:T yjbh:T htbh:T fkxm:T sjhm:T je:A bzsm:T czy:T drq:D
x_hkb iid: qkdh:T htbh:T fjbh:T fjmc:T zy:T hkje:A drq:D czy:T
x_hkbwy iid: qkdh:T htbh:T fjbh:T fjmc:T zy:T hkje:A drq:D czy:T
x_hkbsdq iid: qkdh:T htbh:T fjbh:T fjmc:T zy:T hkje:A drq:D czy:T
zf_ydb iid: fjbh:T fjmc:T ksrq:D jsrq:D yj:A djrq:D czy:T tell:T bz:T ssqy:T
zf_fjczbakb iid: fjbh:T fjmc:T fjlx:T ksrq:D dqrq:D dbds:N sbds:N fkxm:T fkiid:I rs:I ssqy:T lineid:T
zf_xjb iid: nf:I yf:I fjbh:T fjmc:T fkxm:T fkdh:T zd1:T zd2:T zd3:T zd4:T zd5:T zd6:T zd7:T zd8:T zd9:T xjrq:D nextrq:D xjy:T sfxj:T bzsm:T djh:T ssqy:T
zf_cwb iid: bz:T sm:T rq:D je:A czy:T ssqy:T
zf_cwsmb iid: bz:T sm:T
zf_dyszb iid: gsmc:T gsdh:T gsdz:T gsqt:T zleft:I
zf_sdfdjb iid: dfdj:P sfdj:P
userk iid: dm:T loginuser:T pd:T userid:T qxmc:T grant1:T ssqy:T qyid:T
yhqxb iid: loginuser:T funcename:T funccname:T
fcd iid: ownerename:T ownercname:T
scd iid: ownerename:T funcename:T funccname:T
zf_sdb iid:
zf_spjhb iid:
tv_committed iid: id:T
tv_database iid: id:T
)";

const char *const kLocal = R"(
tb_khb iid: htbh:T fkxm:T khdh:T zje:A drq:D djh:T dgfjbh:T zdjh:T sfrq:D skfs:T skr:T
tb_mxb iid: zdjh:T zdlsh:T htbh:T sgdh:T fkxm:T ksrq:D jsrq:D skfs:T skr:T czy:T sl:N dj:P ysfje:A zkje:A ssje:A wsje:A ssqy:T sjhm:T fjbh:T fjmc:T jzrq:D fkiid:I fylx:T nf:I yf:I sfsk:T scdbsl:N bcdbsl:N bzsm:T sfrq:D syfs:N
x_htbhb iid: htbh:T
zf_htdyb iid: htbh:T czfmc:T fkxm:T ssqyfjmc:T fjmj:N ys:N htksrq:D htjsrq:D yjje:A ksrq:D jedx:T yzje:A zje:A fjyc:T
zf_htwpbdy iid: htbh:T wpmc:T wpgg:T dw:T sl:N dj:P je:A bzsm:T
zf_zjdyb iid: djh:T htbh:T khxm:T ksrq:D jsrq:D je:A jedx:T bzsm:T skfs:T drq:D skr:T khdh:T nf:I yf:I dgfjbh:T
zf_yjdyb iid: djh:T htbh:T khxm:T je:A jedx:T bzsm:T skfs:T drq:D skr:T khdh:T dgfjbh:T
zf_fjsfmxb iid: zdlsh:T htbh:T sgdh:T fkxm:T ksrq:D jsrq:D skfs:T skr:T czy:T sl:N dj:P ysfje:A zkje:A ssje:A wsje:A ssqy:T sjhm:T fjbh:T fjmc:T jzrq:D fkiid:I fylx:T nf:I yf:I sfsk:T sfrq:D dgfjbh:T syfs:N scdbsl:N bcdbsl:N bl:N bzsm:T
zf_fzqkb iid: nf:I yf:I ssqy:T wsje:A ysje:A yqje:A dq30:I fwyczsl:I fwwczsl:I yzmj:N wzmj:N yszjje:A fwczl:N
zf_htjeb iid: htbh:T khxm:T khdh:T htzt:T htzje:A yfkje:A wfkje:A htksrq:D htjsrq:D ssqy:T dgfjbh:T
zf_fjb iid: ssqy:T fjbh:T fjmc:T fjlx:T fjmj:N fjzxqk:T fjsb:T fjyt:T bjts:I yzxm:T yzdh:T bzsm:T djh:T htbh:T
zf_htfjb iid: htbh:T djh:T tp:L wjm:T wjpath:T kzm:T bzsm:T drq:D
zf_fjsfmxlsb iid: zdlsh:T sgdh:T fjbh:T fjmc:T fjlx:T sflx:T fymc:T scdbsl:N bcdbsl:N scsbsl:N bcsbsl:N sl:N dj:P ysfje:A zkje:A ssje:A czy:T jzrq:D nf:I yf:I fkiid:I fkxm:T ssqy:T sjhm:T bdiid:I tzbz:T lineid:T
x_dxb iid: fkxm:T sjhm:T dxnr:T strje:T
userk iid: dm:T loginuser:T pd:T userid:T qxmc:T grant1:T ssqy:T qyid:T
tv_pending iid: id:T maindb:T undo:T
tv_unstaged iid: lineid:T
)";

// Indexes: "[sqlite:|pg:] unique|index name table expression [where condition]". Prefix
// searches (case-blind LIKE 'abc%') use the engine-specific ones: SQLite's LIKE uses a
// NOCASE index, PostgreSQL's lower(col) LIKE a text_pattern_ops index on lower(col).
const char *const kMainIndexes = R"(
unique ux_zf_fjb_fjbh zf_fjb (fjbh)
unique ux_zf_htb_djh zf_htb (djh)
unique ux_zf_htb_htbh zf_htb (htbh)
unique ux_userk_dm userk (lower(dm))
unique ux_userk_userid userk (userid)
unique ux_yhqxb_user_func yhqxb (loginuser, funcename)
unique ux_zf_fjfzszb zf_fjfzszb (fzbz, fznr)
unique ux_zf_fjsfhzb_xz zf_fjsfhzb (zdlsh) where substr(zdlsh, 1, 2) = 'XZ'
unique ux_zf_fjsfhzb_sf zf_fjsfhzb (zdlsh, fjbh) where substr(zdlsh, 1, 2) = 'SF'
unique ux_zf_sfxmb_sfmc zf_sfxmb (sfmc)
unique ux_zf_fktpb_sfzh zf_fktpb (sfzh)
index ix_jf_qyb_pid jf_qyb (pid)
index ix_zf_fjb_ssqy zf_fjb (ssqy)
index ix_zf_fjb_zt_yjrq zf_fjb (fjzt, yjrq)
index ix_zf_fjb_jiid zf_fjb (jiid)
index ix_zf_fjb_fid zf_fjb (fid)
index ix_zf_fjb_htbh zf_fjb (htbh)
index ix_zf_fkxxb_fkxm zf_fkxxb (fkxm)
index ix_zf_fkxxb_ssqy zf_fkxxb (ssqy)
index ix_zf_fkxxb_zjhm zf_fkxxb (zjhm)
index ix_zf_tpb_fjbh zf_tpb (fjbh)
index ix_zf_fjwpb_fjbh zf_fjwpb (fjbh)
index ix_zf_yzb_yzxm zf_yzb (yzxm)
index ix_zf_ywyb_xm zf_ywyb (xm)
index ix_zf_htb_ssqy zf_htb (ssqy)
index ix_zf_htb_htzt zf_htb (htzt, htdqrq)
index ix_zf_htfjbr_htbh zf_htfjbr (htbh)
index ix_zf_htfjbr_djh zf_htfjbr (djh)
index ix_zf_htfjb_htbh zf_htfjb (htbh)
index ix_zf_htfjb_djh zf_htfjb (djh)
index ix_zf_myysb_djh zf_myysb (djh)
index ix_zf_myysb_htbh zf_myysb (htbh)
index ix_zf_fjsfmxb_unpaid zf_fjsfmxb (sfsk, nf, yf, ssqy)
index ix_zf_fjsfmxb_htbh zf_fjsfmxb (htbh)
index ix_zf_fjsfmxb_zdlsh zf_fjsfmxb (zdlsh)
index ix_zf_fjsfmxb_fjbh zf_fjsfmxb (fjbh)
index ix_zf_fjsfmxb_jzrq zf_fjsfmxb (jzrq)
index ix_zf_fjsfmxb_fylx zf_fjsfmxb (fylx, nf, yf)
index ix_zf_fjsfhzb_zdlsh zf_fjsfhzb (zdlsh)
index ix_zf_fjsfhzb_fjbh zf_fjsfhzb (fjbh, zdlsh)
index ix_zf_fjsfhzb_htbh zf_fjsfhzb (htbh)
index ix_zf_fjsfmxlsb_fjbh zf_fjsfmxlsb (fjbh)
index ix_zf_fjsfmxlsb_bdiid zf_fjsfmxlsb (bdiid)
index ix_zf_yjtkb_djh zf_yjtkb (djh)
index ix_x_hkb_qkdh x_hkb (qkdh)
index ix_x_hkbwy_qkdh x_hkbwy (qkdh)
index ix_x_hkbsdq_qkdh x_hkbsdq (qkdh)
index ix_zf_ydb_fjbh zf_ydb (fjbh)
index ix_zf_fjczbakb_fjbh zf_fjczbakb (fjbh)
index ix_zf_xjb_due zf_xjb (sfxj, nf, yf, ssqy)
index ix_zf_xjb_djh zf_xjb (djh)
index ix_zf_xjb_fjbh zf_xjb (fjbh)
index ix_zf_cwb_rq zf_cwb (rq)
index ix_scd_owner scd (ownerename)
sqlite: index ix_zf_fkxxb_fkxm_ci zf_fkxxb (fkxm collate nocase)
sqlite: index ix_zf_fkxxb_pyzjh_ci zf_fkxxb (pyzjh collate nocase)
sqlite: index ix_zf_fkxxb_sjhm_ci zf_fkxxb (sjhm collate nocase)
sqlite: index ix_zf_fjb_fjbh_ci zf_fjb (fjbh collate nocase)
sqlite: index ix_zf_fjb_fjmc_ci zf_fjb (fjmc collate nocase)
sqlite: index ix_zf_yzb_yzxm_ci zf_yzb (yzxm collate nocase)
pg: index ix_zf_fkxxb_fkxm_ci zf_fkxxb (lower(fkxm) text_pattern_ops)
pg: index ix_zf_fkxxb_pyzjh_ci zf_fkxxb (lower(pyzjh) text_pattern_ops)
pg: index ix_zf_fkxxb_sjhm_ci zf_fkxxb (lower(sjhm) text_pattern_ops)
pg: index ix_zf_fjb_fjbh_ci zf_fjb (lower(fjbh) text_pattern_ops)
pg: index ix_zf_fjb_fjmc_ci zf_fjb (lower(fjmc) text_pattern_ops)
pg: index ix_zf_yzb_yzxm_ci zf_yzb (lower(yzxm) text_pattern_ops)
)";

// Document numbers are looked up byte-wise (highest number of a prefix range); PostgreSQL
// serves that from an index on the column with the "C" collation. SQLite's plain indexes
// above already compare bytes.
const char *const kDocumentNumberIndexes = R"(
pg: index ix_zf_htb_djh_c zf_htb (djh collate "C")
pg: index ix_zf_fjsfhzb_zdlsh_c zf_fjsfhzb (zdlsh collate "C")
)";

// A contract's receivable schedule: the lines its generation wrote (zdsc), found by contract,
// fee and period.
const char *const kScheduleIndexes = R"(
index ix_zf_fjsfmxb_schedule zf_fjsfmxb (htbh, fylx, nf, yf)
)";

// The orders the large lists are read in, each ending on the row key so that a page by key
// is one index range: charge lines of one region (the list's own order and the titles its
// screens sort by), units by name, tenants by unit number, and the case-blind unit number
// that the duplicate check looks up.
const char *const kListOrderIndexes = R"(
index ix_zf_fjsfmxb_ssqy zf_fjsfmxb (ssqy, iid)
index ix_zf_fjsfmxb_ssqy_htbh zf_fjsfmxb (ssqy, htbh, iid)
index ix_zf_fjsfmxb_ssqy_fjbh zf_fjsfmxb (ssqy, fjbh, iid)
index ix_zf_fjsfmxb_ssqy_ysfje zf_fjsfmxb (ssqy, ysfje, iid)
index ix_zf_fjsfmxb_ssqy_jzrq zf_fjsfmxb (ssqy, jzrq, iid)
index ix_zf_fjb_fjmc zf_fjb (fjmc, iid)
index ix_zf_fjb_lower_fjbh zf_fjb (lower(fjbh))
index ix_zf_fkxxb_fjh zf_fkxxb (fjh, iid)
)";

// A staging line and its mirror share the id made when the line is staged (local iids of two
// workstations collide); a letting's history row carries the id of the rent line it staged.
const char *const kStagingLineIndexes = R"(
index ix_zf_fjsfmxlsb_lineid zf_fjsfmxlsb (lineid)
index ix_zf_fjczbakb_lineid zf_fjczbakb (lineid)
index ix_zf_fjb_fjydzt zf_fjb (fjydzt)
)";
// The tenant register's search: a prefix of the name, the mobile or the telephone number,
// each case-blind on an index of its own, listed by unit number with a missing one first.
const char *const kTenantSearchIndexes = R"(
index ix_zf_fkxxb_fjhkey zf_fkxxb (coalesce(fjh, ''), iid)
sqlite: index ix_zf_fkxxb_dhhm_ci zf_fkxxb (dhhm collate nocase)
pg: index ix_zf_fkxxb_dhhm_ci zf_fkxxb (lower(dhhm) text_pattern_ops)
)";

const char *const kLocalStagingLineIndexes = R"(
index ix_l_fjsfmxlsb_lineid zf_fjsfmxlsb (lineid)
)";

// A write over both databases leaves its id in the main database when the main half commits;
// the local half's undo waits under the same id until the outcome is known.
const char *const kPairWriteIndexes = R"(
unique ux_tv_committed_id tv_committed (id)
)";
const char *const kLocalPairWriteIndexes = R"(
unique ux_l_tv_pending_id tv_pending (id)
)";

// The ids of the staged lines this workstation settled or deleted, for a main database
// restored from a backup that still holds their mirror rows.
const char *const kLocalUnstagedIndexes = R"(
index ix_l_tv_unstaged_lineid tv_unstaged (lineid)
)";

// The income and expense book by kind and date (list, totals and statistics read the
// description and amount from the index), and the inspection list and reminders in their
// own order (the row key last).
// Refunds found by the deposit line they refund: a line's refunds, and a document number some
// refund still carries.
const char *const kRefundIndexes = R"(
index ix_zf_yjtkb_yjbh zf_yjtkb (yjbh)
)";

const char *const kFinanceIndexes = R"(
index ix_zf_cwb_bz_rq zf_cwb (bz, rq, sm, je, ssqy)
index ix_zf_xjb_list zf_xjb (nf, yf, fjbh, fjmc, iid)
index ix_zf_xjb_remind zf_xjb (djh, fjbh, iid)
)";

// The charge management screens' lists: lines of a fee type and year in the lists' order
// (unit, month, the row key), carrying the columns their filters test and their totals sum, so
// that the count and the totals of a list are read from the index alone.
const char *const kChargeListIndexes = R"(
index ix_zf_fjsfmxb_list zf_fjsfmxb (fylx, nf, fjbh, yf, iid, jzrq, sfrq, htbh, ssqy, ysfje, ssje, wsje, wtyjje, ytyjje)
)";

// The monthly generation: the lines a month already has by contract and fee name, and the
// lines a day's run wrote (ydsc) by entry date.
const char *const kGenerationIndexes = R"(
index ix_zf_fjsfmxb_period zf_fjsfmxb (nf, yf, htbh, bzsm)
index ix_zf_fjsfmxb_ydsc zf_fjsfmxb (jzrq, ydsc, ssqy)
)";

// The charge lists of a fee type over an entry-date range (the fee screen opens with no
// year): their count and totals from one range of the first index, which carries the columns
// the filters test and the totals sum; their first pages in the lists' order (unit, year,
// month, fee, the row key) from the second, which carries the columns the filters test, so
// that a page reads only the lines it shows.
const char *const kChargeOrderIndexes = R"(
index ix_zf_fjsfmxb_feedate zf_fjsfmxb (fylx, jzrq, htbh, ssqy, sfrq, ysfje, ssje, wsje, wtyjje, ytyjje)
index ix_zf_fjsfmxb_unitorder zf_fjsfmxb (fjbh, nf, yf, fylx, iid, jzrq, sfrq, htbh, ssqy)
)";

// The first pages of a charge list of one fee type in its order (unit, year, month, the row
// key) over any entry-date range: the fee type bounds the index, which gives them in that
// order, and carries the columns the filters test, so that a wide range (years of lines) is
// not sorted whole for a page. A narrow range still reads its lines from the date index.
const char *const kChargeFeeOrderIndexes = R"(
index ix_zf_fjsfmxb_feeorder zf_fjsfmxb (fylx, fjbh, nf, yf, iid, jzrq, sfrq, htbh, ssqy)
)";

// SQLite's likelihood(condition, probability) tells its planner how many rows a condition
// keeps (the charge filters mark their date bounds as keeping most lines). PostgreSQL plans
// from its own statistics: there the function returns the condition and is inlined, so the
// condition still bounds an index range.
void createPlannerHints(const QSqlDatabase &db)
{
    if (isPostgres(db))
        exec(db, QStringLiteral("create or replace function likelihood(condition boolean, probability double "
                                "precision) returns boolean language sql immutable parallel safe as "
                                "'select condition'"));
}

// Contract-number prefix searches of the charge lists, case-blind as every prefix search.
const char *const kChargeContractIndexes = R"(
sqlite: index ix_zf_fjsfmxb_htbh_ci zf_fjsfmxb (htbh collate nocase)
pg: index ix_zf_fjsfmxb_htbh_ci zf_fjsfmxb (lower(htbh) text_pattern_ops)
)";

// The lines of an entry-date range: the charge detail query opens on the last 30 days and the
// generation's clearing looks for the lines a day's run wrote (date, mark, region). Their count
// and totals come from this index alone; it takes the place of the generation's narrower
// (jzrq, ydsc, ssqy) index.
const char *const kEntryDateIndexes = R"(
index ix_zf_fjsfmxb_entry zf_fjsfmxb (jzrq, ydsc, ssqy, fjbh, fjmc, ysfje, ssje, wsje)
)";

const char *const kLocalIndexes = R"(
index ix_l_tb_mxb_zdjh tb_mxb (zdjh, iid)
index ix_l_fjsfmxlsb_fjbh zf_fjsfmxlsb (fjbh)
unique ux_l_userk_dm userk (lower(dm))
)";

ColType typeOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'I':
        return ColType::Integer;
    case 'A':
        return ColType::Amount;
    case 'P':
        return ColType::Price;
    case 'N':
        return ColType::Number;
    case 'D':
        return ColType::Date;
    case 'B':
        return ColType::Boolean;
    case 'L':
        return ColType::Blob;
    default:
        return ColType::Text;
    }
}

QList<Table> parse(const char *text)
{
    QList<Table> out;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        Table t;
        t.name = parts[0];
        t.key = parts[1];
        t.key.chop(1); // "iid:"
        for (int i = 2; i < parts.size(); ++i) {
            const QStringList nt = parts[i].split(QLatin1Char(':'));
            t.columns.append(Column{nt[0], typeOf(nt.value(1).at(0))});
        }
        out.append(t);
    }
    return out;
}

// Amount columns: PostgreSQL keeps exact cents in numeric with two decimals (sums over a list
// exact too); SQLite keeps REAL columns that hold cent values only.
QString amountType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("numeric(18,2)") : dialect::realType(e);
}

QString sqlType(Engine e, ColType t)
{
    switch (t) {
    case ColType::Text:
        return dialect::textType(e);
    case ColType::Integer:
        return dialect::integerType(e);
    case ColType::Amount:
        return amountType(e);
    case ColType::Price:
    case ColType::Number:
        return dialect::realType(e);
    case ColType::Date:
        return dialect::dateType(e);
    case ColType::Boolean:
        return dialect::boolType(e);
    case ColType::Blob:
        return dialect::blobType(e);
    }
    return dialect::textType(e);
}

bool tableExists(const QSqlDatabase &db, const QString &name)
{
    if (isPostgres(db))
        return scalar(db,
                      QStringLiteral("select count(*) from information_schema.tables "
                                     "where table_schema = current_schema() and table_name = :t"),
                      {{QStringLiteral("t"), name}})
                   .toInt() > 0;
    return scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = :t"),
                  {{QStringLiteral("t"), name}})
               .toInt() > 0;
}

QStringList existingColumns(const QSqlDatabase &db, const QString &table)
{
    QStringList cols;
    const QSqlRecord rec = db.record(table);
    for (int i = 0; i < rec.count(); ++i)
        cols << rec.fieldName(i).toLower();
    return cols;
}

void createTables(const QSqlDatabase &db, const QList<Table> &tables)
{
    const Engine e = engineOf(db);
    for (const Table &t : tables) {
        if (!tableExists(db, t.name)) {
            QStringList defs;
            defs << t.key + QLatin1Char(' ') + dialect::autoKey(e);
            for (const Column &c : t.columns)
                defs << c.name + QLatin1Char(' ') + sqlType(e, c.type);
            exec(db, QStringLiteral("create table %1 (%2)").arg(t.name, defs.join(QStringLiteral(", "))));
            continue;
        }
        // A table from an earlier version gets the columns it lacks.
        const QStringList have = existingColumns(db, t.name);
        for (const Column &c : t.columns)
            if (!have.contains(c.name))
                exec(db, QStringLiteral("alter table %1 add column %2 %3")
                             .arg(t.name, c.name, sqlType(e, c.type)));
    }
}

void createIndexes(const QSqlDatabase &db, const char *text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QString l = line.trimmed();
        if (l.isEmpty())
            continue;
        if (l.startsWith(QLatin1String("sqlite: ")) || l.startsWith(QLatin1String("pg: "))) {
            const bool forPg = l.startsWith(QLatin1String("pg: "));
            if (forPg != isPostgres(db))
                continue;
            l = l.section(QLatin1Char(' '), 1);
        }
        const bool unique = l.startsWith(QLatin1String("unique "));
        QString rest = l.mid(l.indexOf(QLatin1Char(' ')) + 1);
        const QString name = rest.section(QLatin1Char(' '), 0, 0);
        rest = rest.section(QLatin1Char(' '), 1);
        const QString table = rest.section(QLatin1Char(' '), 0, 0);
        const QString body = rest.section(QLatin1Char(' '), 1);
        exec(db, QStringLiteral("create %1index if not exists %2 on %3 %4")
                     .arg(unique ? QStringLiteral("unique ") : QString(), name, table, body));
    }
}

void setVersion(const QSqlDatabase &db, int v)
{
    exec(db, QStringLiteral("delete from tv_schema"));
    exec(db, QStringLiteral("insert into tv_schema (version) values (:v)"), {{QStringLiteral("v"), v}});
}

void seedAdmin(const QSqlDatabase &db, const QString &defaultPassword)
{
    if (scalar(db, QStringLiteral("select count(*) from userk where lower(dm) = 'admin'")).toInt() > 0)
        return;
    exec(db,
         QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                        "values ('admin', 'admin', :pd, '001', :qx, :all, :all, '0')"),
         {{QStringLiteral("pd"), hashPassword(defaultPassword)},
          {QStringLiteral("qx"), QStringLiteral("所有|")},
          {QStringLiteral("all"), QStringLiteral("管理所有区域")}});
}

void seedMain(const QSqlDatabase &db, const QString &defaultPassword)
{
    seedAdmin(db, defaultPassword);
    if (scalar(db, QStringLiteral("select count(*) from fcd")).toInt() == 0) {
        for (const MenuEntry &m : menuCatalogue()) {
            if (m.owner.isEmpty())
                exec(db, QStringLiteral("insert into fcd (ownerename, ownercname) values (:n, :c)"),
                     {{QStringLiteral("n"), m.name}, {QStringLiteral("c"), m.caption}});
            else
                exec(db,
                     QStringLiteral("insert into scd (ownerename, funcename, funccname) values (:o, :n, :c)"),
                     {{QStringLiteral("o"), m.owner},
                      {QStringLiteral("n"), m.name},
                      {QStringLiteral("c"), m.caption}});
        }
        // The administrator starts with every function.
        exec(db, QStringLiteral("delete from yhqxb where loginuser = 'admin'"));
        for (const MenuEntry &m : menuCatalogue())
            exec(db,
                 QStringLiteral(
                     "insert into yhqxb (loginuser, funcename, funccname) values ('admin', :n, :c)"),
                 {{QStringLiteral("n"), m.name}, {QStringLiteral("c"), m.caption}});
    }
    if (scalar(db, QStringLiteral("select count(*) from zf_dyszb")).toInt() == 0)
        exec(db, QStringLiteral(
                     "insert into zf_dyszb (gsmc, gsdh, gsdz, gsqt, zleft) values ('', '', '', '', 0)"));
    if (scalar(db, QStringLiteral("select count(*) from zf_sdfdjb")).toInt() == 0)
        exec(db, QStringLiteral("insert into zf_sdfdjb (dfdj, sfdj) values (0, 0)"));
    exec(db,
         QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) select :b, :n where not exists "
                        "(select 1 from zf_fjfzszb where fzbz = :b and fznr = :n)"),
         {{QStringLiteral("b"), QStringLiteral("所属区域")},
          {QStringLiteral("n"), QStringLiteral("管理所有区域")}});
    seedPropertyFeeItem(db);
}

// ---- Upgrade steps ----------------------------------------------------------------------
// A database records the version of its schema in tv_schema. A new database (no version) is
// created whole from the table and index lists and the seed, and recorded at the newest
// version; an older one runs the steps after its version, in order, each in its own
// transaction that also records the step's version, all under the schema lock.
//
// To change the schema of the main database:
//  1. Change kMain (columns), the index lists and/or seedMain() so that a new database gets
//     the change (add a new index list to createMain() when the step has its own).
//  2. Append a Step with the next number to mainSteps() that makes the same change to an
//     existing database, leaving it equal to a new one: addMissingColumns() for columns,
//     createIndexes() for index lines, plain statements for data fixes (bound values only).
//     A step may meet a database that already has part of it; keep it idempotent.
//  3. Raise kMainVersion (schema.h) to that number.
// A step that has shipped is never changed or removed; a later step corrects it. The local
// database works the same way with localSteps() and kLocalVersion.
struct Step {
    int version;
    std::function<void(const QSqlDatabase &, const QString &defaultPassword)> run;
};

// Adds the columns of the table lists that a database lacks (and tables it lacks).
void addMissingColumns(const QSqlDatabase &db, const QList<Table> &tables)
{
    createTables(db, tables);
}

void createEntryDateIndexes(const QSqlDatabase &db)
{
    exec(db, QStringLiteral("drop index if exists ix_zf_fjsfmxb_ydsc"));
    createIndexes(db, kEntryDateIndexes);
}

// The values of an amount column with a rest below a cent, rounded as the program rounds
// (Money::fromDouble on the stored double: the database's own rounding of a double times 100
// can land on a tie the stored value is below).
void roundAmountRests(const QSqlDatabase &db, const Table &t, const QString &column)
{
    QList<std::pair<qint64, Money>> rests;
    {
        Query q(db, QStringLiteral("select %1, %2 from %3 where %2 <> round(%2 * 100) / 100")
                        .arg(t.key, column, t.name));
        q.exec();
        // A value beyond any amount (not one the program wrote) stays as it is.
        while (q.next())
            if (const auto m = Money::tryFromDouble(q.value(1).toDouble()))
                rests.append({q.value(0).toLongLong(), *m});
    }
    for (const auto &[key, amount] : rests)
        exec(db, QStringLiteral("update %1 set %2 = :v where %3 = :k").arg(t.name, column, t.key),
             {{QStringLiteral("v"), amount.toDb()}, {QStringLiteral("k"), key}});
}

// SQLite: amounts left with a rest below a cent by the statements that added to a stored
// amount before they rounded (0.1 + 0.2, or 0.05 - 0.02 - 0.03 still owing), rounded to the cent.
void roundStoredAmounts(const QSqlDatabase &db, const QList<Table> &tables)
{
    if (isPostgres(db))
        return;
    for (const Table &t : tables)
        for (const Column &c : t.columns)
            if (c.type == ColType::Amount)
                roundAmountRests(db, t, c.name);
}

// PostgreSQL: the amount columns of a database made before they were numeric become numeric
// with two decimals, each value kept to the cent. A value with a rest below a cent is first
// rounded as the program rounds; values already in cents then convert exactly. One ALTER TABLE per table, so a table is rewritten
// once. Columns already numeric are left as they are; SQLite keeps its column types.
void convertAmountColumns(const QSqlDatabase &db, const QList<Table> &tables)
{
    if (!isPostgres(db))
        return;
    for (const Table &t : tables) {
        QStringList alters;
        for (const Column &c : t.columns) {
            if (c.type != ColType::Amount)
                continue;
            const QString type =
                scalar(db,
                       QStringLiteral("select data_type from information_schema.columns where table_schema = "
                                      "current_schema() and table_name = :t and column_name = :c"),
                       {{QStringLiteral("t"), t.name}, {QStringLiteral("c"), c.name}})
                    .toString();
            if (type != QLatin1String("double precision") && type != QLatin1String("real"))
                continue;
            roundAmountRests(db, t, c.name);
            alters << QStringLiteral("alter column %1 type %2 using cast(%1 as %2)")
                          .arg(c.name, amountType(Engine::Postgres));
        }
        if (!alters.isEmpty())
            exec(db, QStringLiteral("alter table %1 %2").arg(t.name, alters.join(QStringLiteral(", "))));
    }
}

// The identity of a main database, made once: a random id no other database has.
void seedIdentity(const QSqlDatabase &db)
{
    exec(db,
         QStringLiteral("insert into tv_database (id) select :id where not exists (select 1 from tv_database)"),
         {{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
}

const QList<Step> &mainSteps()
{
    static const QList<Step> steps = {
        // 2: brings every table, index and seed row to the full lists (what a start did
        // for any older database before steps were kept), with the case-blind search indexes.
        {2,
         [](const QSqlDatabase &db, const QString &defaultPassword) {
             addMissingColumns(db, mainTables());
             createIndexes(db, kMainIndexes);
             seedMain(db, defaultPassword);
         }},
        // 3: byte-wise document-number lookups on PostgreSQL.
        {3, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kDocumentNumberIndexes); }},
        // 4: receivable lines that a contract's schedule generation wrote carry zdsc, so that
        // regenerating replaces only those; an index over contract, fee and period.
        {4,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, mainTables());
             createIndexes(db, kScheduleIndexes);
         }},
        // 5: indexes for the orders of the large lists.
        {5, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kListOrderIndexes); }},
        // 6: staging lines, their mirrors and the letting history carry the line's own id.
        {6,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, mainTables());
             createIndexes(db, kStagingLineIndexes);
         }},
        // 7: the income and expense book and the inspection lists.
        {7, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kFinanceIndexes); }},
        // 8: the tenant register's order by unit number and its telephone search on indexes.
        {8, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kTenantSearchIndexes); }},
        // 9: the charge management screens' lists and totals on one covering index.
        {9, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kChargeListIndexes); }},
        // 10: receivable lines written by the monthly generation carry ydsc; indexes for its
        // duplicate test and its clearing.
        {10,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, mainTables());
             createIndexes(db, kGenerationIndexes);
         }},
        // 11: the charge lists over an entry-date range: totals and first page on indexes.
        {11,
         [](const QSqlDatabase &db, const QString &) {
             createPlannerHints(db);
             createIndexes(db, kChargeOrderIndexes);
         }},
        // 12: case-blind contract-number prefix searches of the charge lists on an index.
        {12, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kChargeContractIndexes); }},
        // 13: entry-date ranges of the charge lines counted and summed on an index.
        {13, [](const QSqlDatabase &db, const QString &) { createEntryDateIndexes(db); }},
        // 14: unpaid receivable lines counted per region and period, kept by triggers.
        {14, [](const QSqlDatabase &db, const QString &) { createUnpaidLineCounts(db); }},
        // 15: contains searches of the charge lines' document, unit, tenant and contract
        // numbers on search indexes (core/data/searchindex.h).
        {15, [](const QSqlDatabase &db, const QString &) { search::createTrigramIndexes(db); }},
        // 16: the same searches on SQLite: FTS tables written in batches from the keys of
        // the lines changed, which triggers note (core/data/searchindex.h).
        {16, [](const QSqlDatabase &db, const QString &) { search::createFindTables(db); }},
        // 17: the ids of the writes over both databases whose main half committed.
        {17,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, mainTables());
             createIndexes(db, kPairWriteIndexes);
         }},
        // 18: amounts exact on PostgreSQL: the amount columns become numeric with two decimals.
        {18, [](const QSqlDatabase &db, const QString &) { convertAmountColumns(db, mainTables()); }},
        // 19: the database's identity, which the writes over both databases are recorded by.
        {19,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, mainTables());
             seedIdentity(db);
         }},
        // 20: refunds found by the line they refund on an index.
        {20, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kRefundIndexes); }},
        // 21: SQLite: amounts with a rest below a cent rounded to the cent.
        {21, [](const QSqlDatabase &db, const QString &) { roundStoredAmounts(db, mainTables()); }},
        // 22: the first pages of a fee type's charge list in its order over a wide date range.
        {22, [](const QSqlDatabase &db, const QString &) { createIndexes(db, kChargeFeeOrderIndexes); }},
    };
    return steps;
}

const QList<Step> &localSteps()
{
    static const QList<Step> steps = {
        // 2: staging lines carry the id their mirror rows share.
        {2,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, localTables());
             createIndexes(db, kLocalStagingLineIndexes);
         }},
        // 3: the undo of a write over both databases until its main half's outcome is known.
        {3,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, localTables());
             createIndexes(db, kLocalPairWriteIndexes);
         }},
        // 4: the print tables of slips and notices carry what a line still owes.
        {4, [](const QSqlDatabase &db, const QString &) { addMissingColumns(db, localTables()); }},
        // 5: the ids of the staged lines the workstation settled or deleted.
        {5,
         [](const QSqlDatabase &db, const QString &) {
             addMissingColumns(db, localTables());
             createIndexes(db, kLocalUnstagedIndexes);
         }},
    };
    return steps;
}

// Serialises schema work between seats on PostgreSQL until the transaction ends (on SQLite
// the write transaction does).
void lockSchema(const QSqlDatabase &db)
{
    if (isPostgres(db))
        exec(db, QStringLiteral("select pg_advisory_xact_lock(cast(:k as bigint))"),
             {{QStringLiteral("k"), qint64(0x74765f736368656dLL)}}); // "tv_schem"
}

void refuseNewer(int found, int target)
{
    if (found > target)
        throw SchemaTooNew(
            QStringLiteral("数据库版本比本程序新，请升级程序！（数据库版本%1，本程序支持版本%2）")
                .arg(found)
                .arg(target));
}

void ensure(const QSqlDatabase &db, int target, const QList<Step> &steps, const QString &defaultPassword,
            const std::function<void()> &createAll)
{
    // Most starts find the database current and write nothing.
    int found = version(db);
    refuseNewer(found, target);
    if (found == target)
        return;
    for (;;) {
        Transaction tx(db);
        lockSchema(db);
        exec(db, QStringLiteral("create table if not exists tv_schema (version integer not null)"));
        // Read again under the lock: another seat may have done the work meanwhile.
        found = scalar(db, QStringLiteral("select max(version) from tv_schema")).toInt();
        refuseNewer(found, target);
        if (found == target) {
            tx.commit();
            return;
        }
        if (found == 0) {
            createAll();
            setVersion(db, target);
        } else {
            const Step *step = nullptr;
            for (const Step &s : steps)
                if (s.version == found + 1)
                    step = &s;
            if (!step)
                throw Error(QStringLiteral("数据库版本%1无法升级到%2").arg(found).arg(target));
            step->run(db, defaultPassword);
            setVersion(db, step->version);
        }
        tx.commit();
    }
}

} // namespace

const QList<Table> &mainTables()
{
    static const QList<Table> t = parse(kMain);
    return t;
}

const QList<Table> &localTables()
{
    static const QList<Table> t = parse(kLocal);
    return t;
}

const Table *findTable(const QList<Table> &tables, const QString &name)
{
    for (const Table &t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const QList<MenuEntry> &menuCatalogue()
{
    static const QList<MenuEntry> m = [] {
        QList<MenuEntry> out;
        auto top = [&](const char *name, const char *caption) {
            out.append({QString(), QString::fromUtf8(name), QString::fromUtf8(caption)});
        };
        auto item = [&](const char *owner, const char *name, const char *caption) {
            out.append({QString::fromUtf8(owner), QString::fromUtf8(name), QString::fromUtf8(caption)});
        };
        top("m_jcsjgl", "基础数据管理");
        top("m_fjydgl", "预租登记");
        top("m_fjsfgl", "合同收费管理");
        top("m_cxgl", "查询管理");
        top("m_xtwh", "系统维护");
        top("m_xtcshgl", "系统初始化管理");
        item("m_jcsjgl", "s_fjxxgl", "编号/位置信息管理");
        item("m_jcsjgl", "s_sfmcsz", "收费名称设置");
        item("m_jcsjgl", "s_fkxxdj", "用户信息登记");
        item("m_jcsjgl", "N2", "户主信息");
        item("m_jcsjgl", "N18", "员工管理");
        item("m_jcsjgl", "s_qtcssz", "其它参数设置");
        item("m_jcsjgl", "s_dyxxsz", "打印信息设置");
        item("m_fjydgl", "s_fjyd", "预租登记");
        item("m_fjsfgl", "s_czxzgl", "出租续租退租收费管理");
        item("m_fjsfgl", "N3", "租赁合同管理");
        item("m_fjsfgl", "N7", "租金收费管理");
        item("m_fjsfgl", "N11", "保证金管理");
        item("m_fjsfgl", "N15", "物业收费管理");
        item("m_fjsfgl", "N16", "水电气费管理");
        item("m_fjsfgl", "N13", "其它收费管理");
        item("m_fjsfgl", "N22", "财务其他收支管理");
        item("m_fjsfgl", "N25", "安全巡检管理");
        item("m_fjsfgl", "N20", "自动生成应收款(按合同里填好的生成)");
        item("m_cxgl", "N17", "汇总明细查询");
        item("m_cxgl", "s_sfmxcx", "收费明细查询(综合打印)");
        item("m_cxgl", "s_bjxx", "应收款报警信息");
        item("m_cxgl", "s_fjczqkcx", "资产出租情况查询");
        item("m_cxgl", "s_fjczlscx", "房间出租历史记录查询");
        item("m_cxgl", "s_sdcx", "水电收费查询");
        item("m_cxgl", "s_sfhzcx", "收费汇总查询");
        item("m_cxgl", "N24", "资产实时情况查询");
        item("m_xtwh", "s_czygl", "操作记帐员管理");
        item("m_xtwh", "s_sqgl", "操作授权管理");
        item("m_xtwh", "s_sjbf", "数据备份恢复");
        item("m_xtcshgl", "s_xtcsh", "系统初始化");
        return out;
    }();
    return m;
}

void seedPropertyFeeItem(const QSqlDatabase &db)
{
    // One statement, so that two seats logging in together cannot both add it.
    exec(db,
         QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) select :m, :m, 8 where not exists "
                        "(select 1 from zf_sfxmb where sfmc = :m)"),
         {{QStringLiteral("m"), QStringLiteral("物业管理费")}});
}

int version(const QSqlDatabase &db)
{
    if (!tableExists(db, QStringLiteral("tv_schema")))
        return 0;
    return scalar(db, QStringLiteral("select max(version) from tv_schema")).toInt();
}

void ensureMain(const QSqlDatabase &db, const QString &defaultPassword)
{
    ensure(db, kMainVersion, mainSteps(), defaultPassword, [&] {
        createTables(db, mainTables());
        createIndexes(db, kMainIndexes);
        createIndexes(db, kDocumentNumberIndexes);
        createIndexes(db, kScheduleIndexes);
        createIndexes(db, kListOrderIndexes);
        createIndexes(db, kStagingLineIndexes);
        createIndexes(db, kFinanceIndexes);
        createIndexes(db, kTenantSearchIndexes);
        createIndexes(db, kChargeListIndexes);
        createIndexes(db, kGenerationIndexes);
        createPlannerHints(db);
        createIndexes(db, kChargeOrderIndexes);
        createIndexes(db, kChargeFeeOrderIndexes);
        createIndexes(db, kChargeContractIndexes);
        createEntryDateIndexes(db);
        createUnpaidLineCounts(db);
        search::createSearchIndexes(db);
        createIndexes(db, kPairWriteIndexes);
        createIndexes(db, kRefundIndexes);
        seedMain(db, defaultPassword);
        seedIdentity(db);
    });
}

void ensureLocal(const QSqlDatabase &db, const QString &defaultPassword)
{
    ensure(db, kLocalVersion, localSteps(), defaultPassword, [&] {
        createTables(db, localTables());
        createIndexes(db, kLocalIndexes);
        createIndexes(db, kLocalStagingLineIndexes);
        createIndexes(db, kLocalPairWriteIndexes);
        createIndexes(db, kLocalUnstagedIndexes);
        seedAdmin(db, defaultPassword);
    });
}

} // namespace tv::schema
